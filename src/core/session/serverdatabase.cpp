/*
 * Opens, tests, creates, copies and drops this program's databases on a PostgreSQL server, named
 * by a service name or by a connection text without a password. Every path first passes the text
 * through checkText, which refuses an empty text and a text that carries a password. The
 * connection then takes its password from the argument or the keyring. Creating a database or
 * copying to the server both start from openNewOnServer, which creates the database when it is
 * missing and refuses one that already holds our tables; on failure, only a database made by this
 * run is dropped. A copy to a file is written as a .part file under a freshly kept key and takes
 * the final name only when complete.
 */
#include "core/session/serverdatabase.h"

#include "core/session/session.h"

#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "core/session/passwordvault.h"
#include "store/connection.h"
#include "store/databasebuilder.h"
#include "store/databasecopy.h"
#include "store/dberror.h"
#include "store/schema.h"
#include "store/serverlink.h"

#include <QFile>
#include <QFileInfo>

namespace tv {

namespace {

// The first table of this program the database already holds; empty when none.
QString firstTableOfOurs(Connection& conn) {
    for (const QString& t : schema::tableNames())
        if (conn.tableExists(t)) return t;
    return {};
}

void refuseText(const QString& text) {
    // Turns checkText's refusal into a CantConnect DbError, so a bad text is reported the same way
    // as an unreachable server.
    if (auto r = ServerDatabase::checkText(text)) throw DbError(DbError::Kind::CantConnect, 0, r->text);
}

struct NewServerDatabase {
    QString conninfo;
    bool created = false;
    std::unique_ptr<Connection> conn;
};

// Opens (creating it when missing) the database the text names, refusing one that holds our tables.
NewServerDatabase openNewOnServer(const QString& text) {
    refuseText(text);
    NewServerDatabase db;
    db.conninfo = server::conninfoFor(text);
    // created records whether this call made the database, so dropIfCreated never drops one that
    // was already there.
    db.created = server::createDatabase(db.conninfo);
    db.conn = Connection::openServer(db.conninfo);
    // An existing database is accepted as long as it holds none of our tables; other tables in it
    // do not stop it.
    const QString ours = firstTableOfOurs(*db.conn);
    if (!ours.isEmpty())
        throw DbError(DbError::Kind::Other, 0,
                      QStringLiteral("服务器上的数据库已有本程序的表（%1），未改写：%2").arg(ours, text));
    return db;
}

// No table, view, sequence or other relation outside the server's own schemas.
bool holdsNothing(Connection& conn) {
    // Counts pg_class rows in every schema whose name does not start with pg and is not
    // information_schema; zero means dropping it loses nothing.
    return conn.scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                      "ON n.oid = c.relnamespace WHERE n.nspname NOT LIKE 'pg%' "
                                      "AND n.nspname <> 'information_schema'"))
               .toLongLong() == 0;
}

// A database file with what the engine keeps beside it while writing.
void removeWithJournal(const QString& file) {
    QFile::remove(file);
    // The -wal and -shm files go too, so none of them can be played back into a later file of the
    // same name.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
}

void dropIfCreated(NewServerDatabase& db) {
    // The connection is closed first, because PostgreSQL will not drop a database while a session
    // is connected to it.
    db.conn.reset();
    if (!db.created) return;
    try {
        // A failed drop is swallowed, so the error reported is still the one that caused the
        // cleanup.
        server::dropDatabase(db.conninfo);
    } catch (...) {
    }
}

}  // namespace

bool ServerDatabase::isServer(const QString& text) {
    if (server::isConnectionText(text)) return true;
    // A bare word names a service when one of that name is defined and no file of that name is there.
    const QString t = text.trimmed();
    return !t.contains('/') && !QFileInfo::exists(t) && server::isDefinedService(t);
}

std::optional<Refusal> ServerDatabase::checkText(const QString& text) {
    if (text.trimmed().isEmpty())
        return Refusal{QStringLiteral("请填写数据库服务器的服务名（pg_service.conf 中的服务名），或不含口令的连接文字"),
                       MsgIcon::Exclamation, ServerDatabase::kServiceField};
    try {
        // carriesSecret throws DbError on text it cannot parse; the catch below turns that into
        // the format refusal.
        if (server::carriesSecret(text))
            return Refusal{QStringLiteral("连接文字中含有口令，不予使用：口令只放在 ~/.pgpass（权限 0600）或服务文件 "
                                          "pg_service.conf 中，本程序不保存口令。"),
                           MsgIcon::Exclamation, ServerDatabase::kServiceField};
    } catch (const DbError&) {
        return Refusal{QStringLiteral("连接文字的格式不对：请填写服务名，或 host=… dbname=… 形式的连接文字"),
                       MsgIcon::Exclamation, ServerDatabase::kServiceField};
    }
    return std::nullopt;
}

namespace {
// The password the keyring keeps for the location, or none (libpq then reads ~/.pgpass).
QString keptPassword(const QString& text) {
    PasswordVault* vault = PasswordVault::instance();
    // Trimmed, so the keyring entry is looked up under the same name whatever blanks surround the
    // text.
    return vault ? vault->read(text.trimmed()).value_or(QString()) : QString();
}

std::unique_ptr<Connection> openChecked(const QString& text, const QString& password, bool readOnly = false) {
    refuseText(text);
    // An empty password argument falls back to the keyring's; when both are empty, the password is
    // left to libpq's own files.
    auto conn = Connection::openServer(text, password.isEmpty() ? keptPassword(text) : password, readOnly);
    // Every required table must be there; the first one missing throws MissingTable with the table
    // as subject, which describeFailure names.
    for (const QString& t : schema::requiredTables())
        if (!conn->tableExists(t))
            throw DbError(DbError::Kind::MissingTable, 0, QStringLiteral("no table %1").arg(t), t);
    return conn;
}
}  // namespace

std::unique_ptr<Connection> ServerDatabase::open(const QString& text, bool readOnly) {
    return openChecked(text, QString(), readOnly);
}

std::unique_ptr<Connection> ServerDatabase::openForReports(const QString& text) {
    refuseText(text);
    // Report connections skip the required-table check that open makes.
    return Connection::openReportServer(text, keptPassword(text));
}

void ServerDatabase::attachReports(Session& session) {
    // Only for a server database, and only when the settings ask for reports on standby.
    if (session.db_server.isEmpty() || !AppSettings::reportsOnStandby()) return;
    // A failure here is swallowed; the session then simply gets no report connection from this
    // call.
    try {
        session.setReportConnection(openForReports(session.db_server));
    } catch (const DbError&) {
    }
}

QString ServerDatabase::describeFailure(const std::exception& error, const QString& text) {
    const auto* db = dynamic_cast<const DbError*>(&error);
    QString message = (db ? db->message() : QString::fromUtf8(error.what())).simplified();
    if (db) {
        switch (db->kind()) {
        case DbErrorKind::CantConnect: {
            const QString prefix = QStringLiteral("无法连接数据库服务器: ");
            // Drops the prefix the error may already carry, so the message does not say it cannot
            // connect twice.
            if (message.startsWith(prefix)) message = message.mid(prefix.size());
            return QStringLiteral("无法连接数据库服务器：%1（%2）").arg(message, text);
        }
        case DbErrorKind::ConnectionLost:
            return QStringLiteral("与数据库服务器的连接中断：%1（%2）").arg(message, text);
        case DbErrorKind::MissingTable:
            return QStringLiteral("服务器上的数据库不是本程序的数据库：缺少表 %1（%2）").arg(db->subject(), text);
        case DbErrorKind::Busy:
            return QStringLiteral("数据库正被其他操作员锁定，多次等待后仍未能打开，请稍后再启动（%1）").arg(text);
        default: break;
        }
    }
    // Any other error, whether a DbError or not, is reported as a fault in the server's database,
    // its message folded onto one line by simplified.
    return QStringLiteral("服务器上的数据库有误：%1（%2）").arg(message, text);
}

std::optional<Refusal> ServerDatabase::test(const QString& text, const QString& password) {
    if (auto r = checkText(text)) return r;
    try {
        // The connection is opened and dropped at once; the only question is whether it opened
        // with every required table.
        openChecked(text, password);
    } catch (const std::exception& e) {
        return Refusal{describeFailure(e, text.trimmed()), MsgIcon::Exclamation, ServerDatabase::kServiceField};
    }
    return std::nullopt;
}

std::optional<Refusal> ServerDatabase::create(const QString& text, bool demo, const QDate& today) {
    NewServerDatabase db;
    try {
        db = openNewOnServer(text);
        // Schema, metadata and the optional demo data go in one transaction, so an error leaves no
        // half-built schema in a database that existed before.
        Transaction tx(*db.conn);
        schema::create(*db.conn);
        DatabaseBuilder::writeMetadata(*db.conn, AppSettings::initialPassword(), today);
        if (demo) DatabaseBuilder::addDemoData(*db.conn, today);
        tx.commit();
    } catch (const std::exception& e) {
        dropIfCreated(db);
        return refused(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

Refusable<QString> ServerDatabase::copy(const QString& from, const QString& to,
                                        const std::function<void(Connection&)>& beforeCheck, const QString& targetKey) {
    std::unique_ptr<Connection> source;
    try {
        // A source file is opened with remember false, so copying never changes which key is kept
        // for it.
        source = isServer(from) ? open(from) : DatabaseKeys::open(from, {}, {}, false).conn;
    } catch (const std::exception& e) {
        return refused(isServer(from) ? describeFailure(e, from)
                                      : QStringLiteral("无法打开源数据文件：%1（%2）").arg(QString::fromUtf8(e.what()), from));
    }

    DatabaseCopy::Figures figures;
    if (isServer(to)) {
        NewServerDatabase db;
        bool emptyBefore = false;
        try {
            db = openNewOnServer(to);
            // Measured before the copy writes anything, so emptyBefore describes the database as
            // it was found.
            emptyBefore = !db.created && holdsNothing(*db.conn);
            DatabaseCopy::run(*source, *db.conn, beforeCheck);
            figures = DatabaseCopy::figures(*db.conn);
        } catch (const std::exception& e) {
            dropIfCreated(db);
            QString why = QString::fromUtf8(e.what());
            // Made by an earlier copy that never finished: this one did not create it, so it is not
            // dropped without the operator's word.
            if (emptyBefore)
                why += QStringLiteral("\n服务器上的目标数据库是空的（可能是之前一次未完成的复制留下的），"
                                      "仍留在服务器上：%1").arg(to);
            return refused(why);
        }
    } else {
        if (QFileInfo::exists(to)) return refused(QStringLiteral("文件已存在，未改写: %1").arg(to));
        // Only a complete, checked copy takes the final name; its key is kept before anything is written.
        const QString part = to + QStringLiteral(".part");
        const QString key = targetKey.isEmpty() ? DatabaseKeys::generate() : targetKey;
        // keep refuses when neither the keyring nor the key file takes the key, and then nothing
        // has been written.
        if (std::optional<Refusal> r = DatabaseKeys::keep(to, key)) return *r;
        try {
            // What a copy to the same file left when it was interrupted, its journal included: a journal
            // left beside a new part would be played back into it.
            removeWithJournal(part);
            {
                // The inner scope closes the target connection before the rename.
                auto target = Connection::open(part, key, Connection::OpenMode::Create);
                DatabaseCopy::run(*source, *target, beforeCheck);
                figures = DatabaseCopy::figures(*target);
            }
            if (!QFile::rename(part, to))
                throw std::runtime_error(QStringLiteral("无法写入 %1").arg(to).toStdString());
        } catch (const std::exception& e) {
            removeWithJournal(part);
            // The key kept for the name is dropped too, since no file now bears it.
            DatabaseKeys::forget(to);
            return refused(QString::fromUtf8(e.what()));
        }
    }
    double tables = 0;
    // Counts the tables whose row figure is above zero; each comparison adds one or nothing.
    for (const QString& t : schema::tableNames()) tables += figures.value(t + QStringLiteral(" 行数")) > 0;
    return QStringLiteral("已复制到 %1：%2 个表有数据，单据 %3 张，单据行 %4 行，核对相符")
        .arg(to)
        .arg(tables)
        .arg(figures.value(QStringLiteral("code 行数")))
        .arg(figures.value(QStringLiteral("ckv 行数")));
}

bool ServerDatabase::isEmpty(const QString& text) {
    try {
        refuseText(text);
        auto conn = Connection::openServer(text);
        return holdsNothing(*conn);
    } catch (const std::exception&) {
        return false;  // not there, or not reachable: nothing to drop
    }
}

std::optional<Refusal> ServerDatabase::dropEmpty(const QString& text) {
    // Refuses unless isEmpty shows the database both reachable and empty, so a populated or
    // unreachable one is never dropped here.
    if (!isEmpty(text)) return refused(QStringLiteral("服务器上的数据库不存在或不是空的，未删除：%1").arg(text));
    try {
        server::dropDatabase(server::conninfoFor(text));
    } catch (const std::exception& e) {
        return refused(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

}  // namespace tv
