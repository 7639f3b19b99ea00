#pragma once
#include <QString>
#include <QStringList>

namespace tv {

// The application identity shown by the splash window and the About box: built-in texts that an
// installation may replace with the identity file "appreadme.txt" in the program folder (one value a
// line: product name, version, company, e-mail, telephone, address, home page).
class ClsAppname {
public:
    ClsAppname();

    // Reads the identity file into the texts; a missing file leaves the defaults.
    void GetAppInfo();

    const QString& strAppname() const { return m_appname; }
    const QString& strAppVer() const { return m_appVer; }
    const QString& strCo() const { return m_co; }
    const QString& strEmail() const { return m_email; }
    const QString& strTel() const { return m_tel; }
    const QString& strAdd() const { return m_add; }
    const QString& strHome() const { return m_home; }
    const QString& strCoE() const { return m_coE; }

    // The identity file's lines: UTF-8, or GB18030 when the bytes are not valid UTF-8.
    // At most 13 lines are kept; a final line break does not start another line.
    static QStringList decodeLines(const QByteArray& bytes);

private:
    QString m_appname;
    QString m_appVer;
    QString m_co;
    QString m_email;
    QString m_tel;
    QString m_add;
    QString m_home;
    QString m_coE;
};

}  // namespace tv
