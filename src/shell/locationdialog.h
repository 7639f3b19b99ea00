#pragma once
#include "core/session/appsettings.h"

#include <QDialog>
#include <QPixmap>

class QLabel;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace tv {

// The data-file location dialog Frm_pathset. Choosing a file stores its folder and name in the
// settings and ends the program (the new file is used at the next start); "确定(&Y)" closes the
// dialog changing nothing; "关闭(&C)" ends the program. When start-up could not open the database,
// the dialog says why in one line.
//
// The engine choice above it switches between the file and a PostgreSQL server. For the server the
// operator types a service name (or a connection text without a password); "确定(&Y)" first connects
// and checks that the database is one of this program's, then stores the engine and the service and
// ends the program like a new file. The file's location keys are left as they are, so switching back
// to the file (file choice, then "确定(&Y)") finds it again. When the program has a desktop keyring, a
// password box beside the service takes a password for it: tried in the check, then kept in the keyring
// (never in the settings); left empty, libpq's ~/.pgpass or service file gives it.
class LocationDialog : public QDialog {
    Q_OBJECT
public:
    // Result of exec() when a file was chosen and stored.
    static constexpr int Chosen = 2;

    LocationDialog(const QString& path, const QString& data, const QString& reason = QString(),
                   QWidget* parent = nullptr);

    QString path() const { return m_path; }
    QString data() const { return m_data; }
    QString reason() const;
    // The engine the settings hold now (changed by this dialog when the operator switched).
    AppSettings::Engine engine() const { return m_engine; }

    // The file-open filter of the browse button.
    static QString fileFilter();

signals:
    // The operator chose a file or pressed "关闭(&C)": the program is to end.
    void programEndRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void browse();
    void confirm();
    void showEngine();
    // Stores the engine switch and ends the program like a new file.
    void choose(AppSettings::Engine engine, const QString& service = QString());

    QString m_path;
    QString m_data;
    AppSettings::Engine m_engine;
    QRadioButton* m_fileChoice;
    QRadioButton* m_serverChoice;
    QWidget* m_fileRow;
    QWidget* m_serverRow;
    QLineEdit* m_service;
    QLineEdit* m_password;
    QCheckBox* m_reportStandby;
    QLineEdit* m_text;
    QLabel* m_reason;
    QPixmap m_picture;
};

}  // namespace tv
