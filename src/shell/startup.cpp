#include "shell/startup.h"

#include "core/appsettings.h"
#include "shell/locationdialog.h"
#include "shell/mainwindow.h"
#include "widgets/prompter.h"
#include "core/session.h"
#include "store/connection.h"
#include "store/dberror.h"

#include <QApplication>
#include <QRegularExpression>
#include <sqlcipher/sqlite3.h>

namespace tv {

Startup::Startup(Configure configure) : m_configure(std::move(configure)), m_session(std::make_unique<Session>()) {}

Startup::~Startup() {
    // Child windows write their log entries while the session is still open.
    m_main.reset();
}

QString Startup::describeFailure(const std::exception& error, const QString& file) {
    const auto* db = dynamic_cast<const DbError*>(&error);
    const QString message = db ? db->message() : QString::fromUtf8(error.what());
    if (db && db->code() == SQLITE_CANTOPEN)
        return QStringLiteral("无法打开数据文件：文件不存在或无法读取（%1）").arg(file);
    if (db && db->code() == SQLITE_NOTADB)
        return QStringLiteral("无法打开数据文件：数据库口令错误或不是数据文件（%1）").arg(file);
    static const QRegularExpression noTable(QStringLiteral("no such table: (\\S+)"));
    const auto m = noTable.match(message);
    if (m.hasMatch())
        return QStringLiteral("数据文件缺少表 %1（%2）").arg(m.captured(1), file);
    return QStringLiteral("数据文件有误：%1（%2）").arg(message.simplified(), file);
}

int Startup::askLocation(const QString& reason) {
    Session& s = *m_session;
    LocationDialog dialog(s.db_path, s.db_name, reason);
    const int result = Prompter::instance().exec(dialog);
    s.db_path = dialog.path();
    s.db_name = dialog.data();
    AppSettings::setLocation(s.db_path, s.db_name);
    return result;
}

Startup::Outcome Startup::fail(const std::exception& error, const QString& file) {
    m_reason = describeFailure(error, file);
    if (m_main) {
        m_main->closeSplash();
        m_main->close();
    }
    askLocation(m_reason);
    return Outcome::Ended;
}

Startup::Outcome Startup::run() {
    Session& s = *m_session;
    QString file;
    try {
        s.db_path = AppSettings::path();
        s.db_name = AppSettings::data();
        if (s.db_path == QLatin1String(AppSettings::kUnset)) {
            // First run: no location stored yet.
            if (askLocation(QString()) != QDialog::Accepted) return Outcome::Ended;
        }
        file = AppSettings::databaseFile(s.db_path, s.db_name);
        s.setConnection(Connection::open(file, AppSettings::databaseKey()));
        s.loadCodeStructure();
        s.load_system_parameters();

        m_main = std::make_unique<MainWindow>(s);
        if (m_configure) m_configure(*m_main);
        m_main->startUp();
        if (!m_main->login()) return Outcome::Ended;
        return Outcome::Running;
    } catch (const std::exception& e) {
        return fail(e, file);
    }
}

}  // namespace tv
