#pragma once
#include <QDialog>

namespace tv {

// The About box frmAbout: the application title, the identity texts and a button that starts the
// machine's system-information program.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // Starts the system-information program, or says that none is available.
    static void StartSysInfo(QWidget* parent = nullptr);
};

}  // namespace tv
