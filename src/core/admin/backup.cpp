#include "core/admin/backup.h"

#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "core/session/passwordvault.h"
#include "core/session/serverdatabase.h"
#include "core/session/session.h"
#include "store/connection.h"
#include "store/dberror.h"
#include "store/serverlink.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <functional>
#include <filesystem>
#include <system_error>

namespace tv {

namespace {

bool sameHour(const QDateTime& a, const QDateTime& b) {
    return a.date() == b.date() && a.time().hour() == b.time().hour();
}

// The same file, also when reached by another path or through a link.
bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), ec);
    return same && !ec;
}

// A file the engine wrote with what it keeps beside it while writing.
void removeWithJournal(const QString& file) {
    QFile::remove(file);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
}

// A part not written for this long is left from a backup that never finished; a younger one may be another
// program's backup under way on the same folder.
constexpr qint64 kStalePartSecs = 10 * 60;

void removeStaleParts(const QString& folder) {
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-kStalePartSecs);
    const QFileInfoList parts = QDir(folder).entryInfoList({QStringLiteral("data*.bak.part"), QStringLiteral("data*.bak.part-*")},
                                                           QDir::Files | QDir::Hidden);
    for (const QFileInfo& fi : parts)
        if (fi.lastModified() < limit) QFile::remove(fi.absoluteFilePath());
}

// The copy is for restoring with this program: it must open with the key of the database it was taken
// from (the copy carries it) and hold its tables. Throws when it does not.
void checkRestorable(const QString& copy, const QString& database) {
    ConnectionOptions options;
    options.readOnly = true;
    auto conn = DatabaseKeys::open(copy, options, DatabaseKeys::candidates(database), false).conn;
    for (const QString& t : schema::requiredTables())
        if (!conn->tableExists(t)) throw DbError(DbErrorKind::MissingTable, 0, QStringLiteral("缺少表 %1").arg(t), t);
}

// The major version a client program reports ("pg_dump (PostgreSQL) 15.8 (Debian ...)" -> 15); 0 when it
// does not run or says nothing readable.
int clientMajor(const QString& program) {
    QProcess p;
    p.start(program, {QStringLiteral("--version")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return 0;
    static const QRegularExpression version(QStringLiteral("\\(PostgreSQL\\)\\s+(\\d+)"));
    const QRegularExpressionMatch m = version.match(QString::fromLocal8Bit(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// What a client program wrote to its error output, on one line, for the operator.
QString errorsOf(QProcess& p) {
    QString text = QString::fromLocal8Bit(p.readAllStandardError()).simplified();
    if (text.isEmpty()) text = p.errorString();
    return text;
}

// Runs a client program to its end; refused when it did not start or ended with an error.
std::optional<Refusal> runClient(QProcess& p, const QString& program, const QStringList& args) {
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return refused(QStringLiteral("无法启动 %1: %2").arg(QDir::toNativeSeparators(program), p.errorString()));
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return refused(QStringLiteral("%1 出错: %2").arg(QFileInfo(program).fileName(), errorsOf(p)));
    return std::nullopt;
}

// The environment of a client program for the server `text` names: the password kept in the keyring for
// it, when there is one, goes here and never on the command line.
QProcessEnvironment clientEnvironment(const QString& text) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (PasswordVault* vault = PasswordVault::instance())
        if (const auto secret = vault->read(text.trimmed()); secret && !secret->isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), *secret);
    return env;
}

// The free name for a backup in the folder (see Backup::destination): `base` + `ext`, then base_2 + ext, ...
QString freeName(const QString& folder, const QString& base, const QString& ext, const QDateTime& when,
                 const QString& openFile) {
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base + ext : base + QStringLiteral("_%1").arg(n) + ext;
        const QFileInfo fi(dir.filePath(name));
        if (!openFile.isEmpty() && (sameFile(fi.absoluteFilePath(), openFile) ||
                                    sameFile(fi.absoluteFilePath() + QStringLiteral(".part"), openFile)))
            continue;
        // A backup's file time is the moment it was made (set when it is written).
        if (!fi.exists() || (fi.isFile() && sameHour(fi.lastModified(), when))) return fi.absoluteFilePath();
    }
}

// The file time of a backup is the moment it was made: the order of backups and the hour a later one
// replaces go by it.
void stamp(const QString& file, const QDateTime& when) {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Whether the file opens with one of the keys as a database of this program.
bool opensWith(const QString& file, const QStringList& keys) {
    ConnectionOptions options;
    options.readOnly = true;
    for (const QString& key : keys) {
        try {
            auto conn = Connection::open(file, key, options);
            for (const QString& t : schema::requiredTables())
                if (!conn->tableExists(t)) return false;
            return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

// The database a dump was taken from, as pg_restore's list names it ("; dbname: NAME"); empty when the
// file is no dump pg_restore reads.
QString dumpedDatabase(const QString& restoreProgram, const QString& file) {
    QProcess p;
    if (runClient(p, restoreProgram, {QStringLiteral("--list"), QFileInfo(file).absoluteFilePath()})) return {};
    static const QRegularExpression name(QStringLiteral("^;\\s+dbname:\\s*(.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = name.match(QString::fromLocal8Bit(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Whether the file starts as pg_dump's custom format does.
bool isServerDump(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

}  // namespace

QString Backup::serverFileName(const QDateTime& when) { return fileName(when).chopped(4) + QStringLiteral(".dump"); }

QString Backup::serverDefaultFile(const QDateTime& when) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(serverFileName(when));
}

QStringList Backup::clientFolders(int serverMajor) {
    QStringList folders{QStringLiteral("/usr/lib/postgresql/%1/bin").arg(serverMajor)};
    for (const QString& f : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!folders.contains(f)) folders << f;
    return folders;
}

Refusable<QString> Backup::clientProgram(const QString& name, int serverMajor, const QStringList& folders) {
    QStringList others;
    for (const QString& folder : folders) {
        const QFileInfo fi(QDir(folder).filePath(name));
        if (!fi.isFile() || !fi.isExecutable()) continue;
        const int major = clientMajor(fi.absoluteFilePath());
        if (major == serverMajor) return fi.absoluteFilePath();
        others << QStringLiteral("%1（%2）").arg(QDir::toNativeSeparators(fi.absoluteFilePath()),
                                                major > 0 ? QStringLiteral("版本 %1").arg(major) : QStringLiteral("版本不明"));
    }
    if (others.isEmpty())
        return refused(QStringLiteral("找不到 %1：备份服务器上的数据库要用 PostgreSQL %2 的客户端程序"
                                      "（Debian 软件包 postgresql-client-%2）")
                           .arg(name)
                           .arg(serverMajor));
    return refused(QStringLiteral("%1 的版本与数据库服务器（PostgreSQL %2）不同：%3。请安装 PostgreSQL %2 的客户端程序"
                                  "（Debian 软件包 postgresql-client-%2）")
                       .arg(name)
                       .arg(serverMajor)
                       .arg(others.join(QStringLiteral("、"))));
}

Backup::Result Backup::runOnServer(Session& session, const QString& file, const QStringList& folders) {
    const QFileInfo target(file);
    if (file.trimmed().isEmpty() || !target.absoluteDir().exists() || !QFileInfo(target.absolutePath()).isWritable())
        return refused(QStringLiteral("备份文件夹不存在或不可写: %1").arg(QDir::toNativeSeparators(target.absolutePath())));
    const QString dest = target.absoluteFilePath();
    int major = 0;
    try {
        major = session.db_conn().scalar(QStringLiteral("SELECT current_setting('server_version_num')")).toInt() / 10000;
    } catch (const std::exception& e) {
        return refused(QString::fromUtf8(e.what()));
    }
    const QStringList where = folders.isEmpty() ? clientFolders(major) : folders;
    const Refusable<QString> dump = clientProgram(QStringLiteral("pg_dump"), major, where);
    if (!dump) return *dump.refusal;
    const Refusable<QString> restore = clientProgram(QStringLiteral("pg_restore"), major, where);
    if (!restore) return *restore.refusal;

    // The connection as the session's; the password, when the keyring keeps one, only in the child's
    // environment. The text itself never holds one (ServerDatabase::checkText).
    const QString conninfo = server::conninfoFor(session.db_server);
    const QProcessEnvironment env = clientEnvironment(session.db_server);

    const QString part = dest + QStringLiteral(".part");
    QFile::remove(part);
    auto fail = [&](const QString& why) -> Result {
        QFile::remove(part);
        return refused(why);
    };
    {
        QProcess p;
        p.setProcessEnvironment(env);
        if (auto r = runClient(p, dump.value, {QStringLiteral("--format=custom"), QStringLiteral("--file=") + part,
                                               QStringLiteral("--dbname=") + conninfo}))
            return fail(r->text);
    }
    {
        // The dump counts when pg_restore reads its table of contents and finds the data of every table
        // (of a table partitioned by year: the data of its partitions, the default one always there).
        QProcess p;
        p.setProcessEnvironment(env);
        if (auto r = runClient(p, restore.value, {QStringLiteral("--list"), part}))
            return fail(QStringLiteral("备份文件校验失败: %1").arg(r->text));
        const QString list = QString::fromLocal8Bit(p.readAllStandardOutput());
        for (const QString& t : schema::tableNames()) {
            const QRegularExpression entry(
                QStringLiteral("\\bTABLE DATA \\S+ %1(_y\\d+|_default)? ").arg(QRegularExpression::escape(t)));
            if (!entry.match(list).hasMatch())
                return fail(QStringLiteral("备份文件校验失败: 备份中没有表 %1 的数据").arg(t));
        }
    }
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(dest).toStdString(), ec);
    if (ec)
        return fail(QStringLiteral("无法写入备份文件: %1 (%2)")
                        .arg(QDir::toNativeSeparators(dest), QString::fromLocal8Bit(ec.message().c_str())));
    stamp(dest, session.now());
    return dest;
}

bool Backup::isBackupName(const QString& file) {
    return QFileInfo(file).fileName().endsWith(QLatin1String(".bak"), Qt::CaseInsensitive);
}

QString Backup::fileName(const QDateTime& when) {
    const QDate d = when.date();
    return QStringLiteral("data%1%2%3%4.bak").arg(d.year()).arg(d.month()).arg(d.day()).arg(when.time().hour());
}

QString Backup::destination(const QString& folder, const QDateTime& when, const QString& openFile) {
    return freeName(folder, fileName(when).chopped(4), QStringLiteral(".bak"), when, openFile);
}

QString Backup::serverDestination(const QString& folder, const QDateTime& when) {
    return freeName(folder, fileName(when).chopped(4), QStringLiteral(".dump"), when, QString());
}

bool Backup::isMadeName(const QString& fileName, bool server) {
    static const QRegularExpression bak(QStringLiteral("^data\\d{5,10}(_\\d{1,6})?\\.bak$"));
    static const QRegularExpression dump(QStringLiteral("^data\\d{5,10}(_\\d{1,6})?\\.dump$"));
    return (server ? dump : bak).match(fileName).hasMatch();
}

Backup::Result Backup::run(Session& session) {
    QString folder = session.db_path;
    if (folder.isEmpty()) folder = QFileInfo(session.db_conn().fileName()).absolutePath();
    return run(session, folder);
}

Backup::Result Backup::run(Session& session, const QString& folder) {
    const QDateTime when = session.now();
    const QFileInfo dirInfo(folder);
    if (!dirInfo.isDir() || !dirInfo.isWritable())
        return refused(QStringLiteral("备份文件夹不存在或不可写: %1").arg(QDir::toNativeSeparators(folder)));
    removeStaleParts(folder);
    const QString openFile = session.db_conn().fileName();
    const QString dest = destination(folder, when, openFile);
    // Written under a passing name first: an earlier backup of the same name survives a failed one.
    const QString part = dest + QStringLiteral(".part");
    try {
        session.db_conn().backupTo(part);
    } catch (const std::exception& e) {
        removeWithJournal(part);
        return refused(QString::fromUtf8(e.what()));
    }
    try {
        checkRestorable(part, openFile);
    } catch (const std::exception& e) {
        removeWithJournal(part);
        return refused(QStringLiteral("备份文件校验失败，不能用本程序的数据库口令打开为本程序的数据库: %1 (%2)")
                           .arg(dest, QString::fromUtf8(e.what())));
    }
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(dest).toStdString(), ec);
    if (ec) {
        removeWithJournal(part);
        return refused(QStringLiteral("无法写入备份文件: %1 (%2)").arg(dest, QString::fromLocal8Bit(ec.message().c_str())));
    }
    stamp(dest, when);
    return dest;
}

Backup::Pruned Backup::prune(Session& session, const QString& folder, const QString& made, int keep,
                             const QStringList& folders) {
    Pruned out;
    const bool server = !session.db_server.isEmpty();
    const QDir dir(folder);
    if (!dir.exists()) {
        out.refusal = refused(QStringLiteral("备份文件夹不存在: %1").arg(QDir::toNativeSeparators(folder)));
        return out;
    }
    // How a file is told to be this database's backup.
    std::function<bool(const QString&)> ours;
    if (server) {
        QString restore, database;
        try {
            const int major = session.db_conn().scalar(QStringLiteral("SELECT current_setting('server_version_num')")).toInt() / 10000;
            const Refusable<QString> program = clientProgram(QStringLiteral("pg_restore"), major,
                                                             folders.isEmpty() ? clientFolders(major) : folders);
            if (!program) {
                out.refusal = program.refusal;
                return out;
            }
            restore = program.value;
            database = session.db_conn().scalar(QStringLiteral("SELECT current_database()")).toString();
        } catch (const std::exception& e) {
            out.refusal = refused(QString::fromUtf8(e.what()));
            return out;
        }
        ours = [restore, database](const QString& file) { return dumpedDatabase(restore, file) == database; };
    } else {
        const QString openFile = session.db_conn().fileName();
        const QStringList keys = DatabaseKeys::candidates(openFile);
        ours = [openFile, keys](const QString& file) { return !sameFile(file, openFile) && opensWith(file, keys); };
    }
    QFileInfoList older;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!isMadeName(fi.fileName(), server) || fi.isSymLink() || sameFile(fi.absoluteFilePath(), made)) continue;
        if (ours(fi.absoluteFilePath())) older << fi;
    }
    // Newest first; the one just made is the newest of all and counts as one of those kept.
    std::sort(older.begin(), older.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified()) return a.lastModified() > b.lastModified();
        return a.fileName() > b.fileName();
    });
    const qsizetype kept = std::max(0, keep - 1);
    for (qsizetype i = older.size() - 1; i >= kept; --i) {
        const QString file = older[i].absoluteFilePath();
        if (!QFile::remove(file)) {
            out.refusal = refused(QStringLiteral("无法删除旧备份: %1").arg(QDir::toNativeSeparators(file)));
            return out;
        }
        out.removed << file;
    }
    return out;
}

Backup::Result Backup::restore(const QString& backup, const QString& to, const QStringList& keys,
                               const QStringList& folders) {
    const QFileInfo source(backup);
    if (!source.isFile() || !source.isReadable())
        return refused(QStringLiteral("备份文件不存在或不可读: %1").arg(QDir::toNativeSeparators(backup)));
    const bool dump = isServerDump(backup);
    const bool toServer = ServerDatabase::isServer(to);
    if (dump && !toServer)
        return refused(QStringLiteral("这是服务器数据库的备份（pg_dump），只能恢复到服务器上的新数据库"
                                      "（postgresql://…、service=服务名，或 host=… dbname=…）"));
    if (!dump && toServer)
        return refused(QStringLiteral("这是数据文件的备份，只能恢复为新的数据文件；要放到服务器上，"
                                      "先恢复为数据文件，再用 --copy-database 复制到服务器"));

    if (!toServer) {
        const QFileInfo target(to);
        if (target.exists() || target.isSymLink())
            return refused(QStringLiteral("文件已存在，未改写: %1").arg(QDir::toNativeSeparators(to)));
        if (!target.absoluteDir().exists() || !QFileInfo(target.absolutePath()).isWritable())
            return refused(QStringLiteral("文件夹不存在或不可写: %1").arg(QDir::toNativeSeparators(target.absolutePath())));
        const QString dest = target.absoluteFilePath();
        DatabaseKeys::Opened opened;
        try {
            ConnectionOptions options;
            options.readOnly = true;
            opened = DatabaseKeys::open(source.absoluteFilePath(), options, keys, false);
            for (const QString& t : schema::requiredTables())
                if (!opened.conn->tableExists(t))
                    throw DbError(DbErrorKind::MissingTable, 0, QStringLiteral("缺少表 %1").arg(t), t);
        } catch (const std::exception& e) {
            return refused(QStringLiteral("无法打开备份文件 %1（%2）。备份用它所备份的数据库的密钥打开："
                                          "用 --database 指定那个数据文件，或用 --key-file 给出密钥恢复单上的密钥")
                               .arg(QDir::toNativeSeparators(backup), QString::fromUtf8(e.what())));
        }
        // The key goes with the copy and is kept for the new file before anything is written.
        if (std::optional<Refusal> r = DatabaseKeys::keep(dest, opened.key)) return *r;
        const QString part = dest + QStringLiteral(".part");
        removeWithJournal(part);
        try {
            opened.conn->backupTo(part);
            opened.conn.reset();
            checkRestorable(part, dest);
        } catch (const std::exception& e) {
            removeWithJournal(part);
            DatabaseKeys::forget(dest);
            return refused(QString::fromUtf8(e.what()));
        }
        // A file that appeared meanwhile is not replaced (QFile::rename does not overwrite).
        if (!QFile::rename(part, dest)) {
            removeWithJournal(part);
            DatabaseKeys::forget(dest);
            return refused(QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(dest)));
        }
        return dest;
    }

    if (auto r = ServerDatabase::checkText(to)) return *r;
    const QString conninfo = server::conninfoFor(to);
    try {
        if (!server::createDatabase(conninfo))
            return refused(QStringLiteral("服务器上已有这个数据库，未改写：%1。恢复只写入新的数据库").arg(to));
    } catch (const std::exception& e) {
        return refused(QStringLiteral("无法在服务器上建立数据库 %1：%2").arg(to, QString::fromUtf8(e.what())));
    }
    // Anything that fails from here drops the database this restore created.
    auto fail = [&](const QString& why) -> Result {
        try {
            server::dropDatabase(conninfo);
        } catch (const std::exception& e) {
            return refused(why + QStringLiteral("\n服务器上新建的数据库未能删除：%1（%2）").arg(to, QString::fromUtf8(e.what())));
        }
        return refused(why);
    };
    int major = 0;
    try {
        major = Connection::openServer(conninfo)->scalar(QStringLiteral("SELECT current_setting('server_version_num')")).toInt() / 10000;
    } catch (const std::exception& e) {
        return fail(ServerDatabase::describeFailure(e, to));
    }
    const Refusable<QString> program =
        clientProgram(QStringLiteral("pg_restore"), major, folders.isEmpty() ? clientFolders(major) : folders);
    if (!program) return fail(program.why());
    {
        QProcess p;
        p.setProcessEnvironment(clientEnvironment(to));
        // The objects belong to whoever restores them: the dump's owners need not exist on this server.
        if (auto r = runClient(p, program.value, {QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                                                  QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"),
                                                  QStringLiteral("--dbname=") + conninfo, source.absoluteFilePath()}))
            return fail(r->text);
    }
    try {
        ServerDatabase::open(to);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("恢复的数据库不是本程序的数据库：%1").arg(ServerDatabase::describeFailure(e, to)));
    }
    return to;
}

}  // namespace tv
