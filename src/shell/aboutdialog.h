#pragma once
#include <QDialog>

namespace tv {

// The About box frmAbout: the application title, the identity texts and a button that starts the
// machine's system-information program.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // database: the database in use in one line (the file, or the server written to and its standby).
    explicit AboutDialog(QWidget* parent = nullptr, const QString& database = QString());

    // Starts the system-information program, or says that none is available.
    static void StartSysInfo(QWidget* parent = nullptr);
};

}  // namespace tv
