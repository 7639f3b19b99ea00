#include "store/sqliteconnection.h"

#include "store/privatefile.h"
#include "store/schema.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tv {

namespace {

void bindValue(sqlite3_stmt* st, int idx, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, idx);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(st, idx, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        sqlite3_bind_int64(st, idx, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, idx, v.toDouble());
        break;
    case QMetaType::QDate: {
        const QByteArray b = v.toDate().toString("yyyy-MM-dd").toUtf8();
        sqlite3_bind_text(st, idx, b.constData(), b.size(), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime: {
        const QByteArray b = v.toDateTime().toString("yyyy-MM-dd HH:mm:ss").toUtf8();
        sqlite3_bind_text(st, idx, b.constData(), b.size(), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, idx, b.constData(), b.size(), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(st, idx, b.constData(), b.size(), SQLITE_TRANSIENT);
    }
    }
}

// The portable kind of an engine result code (extended codes carry the primary one in the low byte).
DbErrorKind kindOf(int rc, const QString& message, QString* subject) {
    switch (rc & 0xff) {
    case SQLITE_CANTOPEN: return DbErrorKind::Io;
    case SQLITE_NOTADB: return DbErrorKind::NotADatabaseOrWrongKey;
    // Once the key has been verified on the first page, a page that does not decode is damage, not a
    // wrong key (see damagedText).
    case SQLITE_CORRUPT: return DbErrorKind::Other;
    case SQLITE_CONSTRAINT: return DbErrorKind::Constraint;
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG: return DbErrorKind::DataType;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DbErrorKind::Busy;
    case SQLITE_READONLY: return DbErrorKind::ReadOnly;
    case SQLITE_FULL: return DbErrorKind::DiskFull;
    case SQLITE_IOERR:
    case SQLITE_NOLFS:
    case SQLITE_PROTOCOL: return DbErrorKind::Io;
    case SQLITE_ERROR: {
        static const QRegularExpression noTable(QStringLiteral("no such table: (\\S+)"));
        const auto m = noTable.match(message);
        if (m.hasMatch()) {
            if (subject) *subject = m.captured(1);
            return DbErrorKind::MissingTable;
        }
        return DbErrorKind::Other;
    }
    default: return DbErrorKind::Other;
    }
}

// Resets a statement taken from the cache when its use ends, also by an exception.
struct InUse {
    sqlite3_stmt* st;
    ~InUse() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

// The file is cut short or damaged: said as such, with the way back (a backup), rather than as a wrong key.
QString damagedText(const QString& detail) {
    return QStringLiteral("数据文件可能已损坏（%1），请选择最近的备份文件（data….bak）恢复").arg(detail);
}

[[noreturn]] void throwDamaged(int rc, const QString& detail) {
    throw DbError(DbErrorKind::Other, rc, damagedText(detail));
}

// The page size of the files this program writes (the engine's default for encrypted files).
constexpr qint64 kPageSize = 1024;

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

bool writable(const QString& file) {
    const QFileInfo f(file);
    // The journal is written beside the file: the folder must be writable as well.
    return f.isWritable() && QFileInfo(f.absolutePath()).isWritable();
}

}  // namespace

std::unique_ptr<Connection> Connection::open(const QString& file, const QString& key, OpenMode mode,
                                             const Options& options) {
    return SqliteConnection::open(file, key, mode, options);
}

std::unique_ptr<Connection> SqliteConnection::open(const QString& file, const QString& key, OpenMode mode,
                                                   const Options& options) {
    const bool exists = QFileInfo(file).isFile();
    if (mode == OpenMode::ExistingOnly && !exists)
        throw DbError(DbErrorKind::MissingFile, SQLITE_CANTOPEN, QStringLiteral("数据文件不存在: %1").arg(file));
    const bool readOnly = exists && (options.readOnly || !writable(file));
    // A new database is private to its owner from its first byte; the engine's journals take its mode.
    // (An in-memory database or a URI names no file to make.)
    if (!exists && mode == OpenMode::Create && file != QLatin1String(":memory:") && !file.startsWith(QLatin1String("file:")))
        privatefile::create(file);
    sqlite3* db = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY
                               : SQLITE_OPEN_READWRITE | (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr);
    std::unique_ptr<SqliteConnection> conn(new SqliteConnection(db, file));
    if (rc != SQLITE_OK) {
        if ((rc & 0xff) == SQLITE_CANTOPEN)
            throw DbError(DbErrorKind::MissingFile, rc, QStringLiteral("无法打开数据文件: %1").arg(file));
        conn->fail(rc, {});
    }
    // Before the first statement: a program that opens the file while another one is saving waits for
    // the lock instead of failing at once.
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    const QByteArray k = key.toUtf8();
    rc = sqlite3_key(db, k.constData(), k.size());
    if (rc != SQLITE_OK) conn->fail(rc, {});
    conn->m_key = k;
    // A wrong key only shows at the first statement that reads the file: the first page does not decode.
    // A file whose first page decodes but whose later pages do not, or that ends within a page, is one of
    // ours cut short (a copy or a disk that failed part-way).
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if ((rc & 0xff) == SQLITE_NOTADB)
        throw DbError(DbErrorKind::NotADatabaseOrWrongKey, rc,
                      QStringLiteral("数据文件口令错误或不是数据文件: %1").arg(file));
    if ((rc & 0xff) == SQLITE_CORRUPT) throwDamaged(rc, QStringLiteral("文件内容不完整"));
    if (rc != SQLITE_OK) conn->fail(rc, {});
    if (const qint64 size = QFileInfo(file).size(); exists && size % kPageSize != 0)
        throwDamaged(SQLITE_CORRUPT, QStringLiteral("文件长度 %1 字节，不是完整的页").arg(size));
    sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    if (options.cacheMb > 0) {
        // Negative: the size in KiB rather than in pages.
        const QByteArray pragma = "PRAGMA cache_size=-" + QByteArray::number(qint64(options.cacheMb) * 1024);
        sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
    }
    conn->m_readOnly = readOnly || sqlite3_db_readonly(db, "main") == 1;
    return conn;
}

void SqliteConnection::ensureScratchTables() {
    for (const QString& st : schema::scratchStatements(Dialect::SQLite)) execScript(st);
}

SqliteConnection::~SqliteConnection() {
    for (const Cached& c : std::as_const(m_cache)) sqlite3_finalize(c.stmt);
    sqlite3_close(m_db);
}

void SqliteConnection::fail(int rc, const QString& sql) const {
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    Q_UNUSED(sql);
    QString subject;
    const DbErrorKind kind = kindOf(rc, msg, &subject);
    throw DbError(kind, rc, (rc & 0xff) == SQLITE_CORRUPT ? damagedText(msg) : msg, subject);
}

sqlite3_stmt* SqliteConnection::statement(const QString& sql, const QVariantList& params) {
    const QByteArray q = sql.toUtf8();
    auto it = m_cache.find(q);
    if (it == m_cache.end()) {
        if (m_cache.size() >= kCacheCapacity) {
            // Drops the statement used longest ago.
            auto oldest = m_cache.begin();
            for (auto c = m_cache.begin(); c != m_cache.end(); ++c)
                if (c->lastUse < oldest->lastUse) oldest = c;
            sqlite3_finalize(oldest->stmt);
            m_cache.erase(oldest);
        }
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, q.constData(), q.size(), &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            fail(rc, sql);
        }
        if (!st) throw DbError(DbErrorKind::Other, SQLITE_MISUSE, QStringLiteral("空语句"));
        it = m_cache.insert(q, Cached{st, 0});
    }
    it->lastUse = ++m_uses;
    sqlite3_stmt* st = it->stmt;
    for (int i = 0; i < params.size(); ++i) bindValue(st, i + 1, params[i]);
    return st;
}

int SqliteConnection::doExec(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* st = statement(sql, params);
    InUse use{st};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc, sql);
    return sqlite3_changes(m_db);
}

qint64 SqliteConnection::doInsert(const QString& sql, const QVariantList& params, const QString& keyColumn) {
    // The counter columns are the row ids of their tables.
    Q_UNUSED(keyColumn);
    doExec(sql, params);
    return sqlite3_last_insert_rowid(m_db);
}

void SqliteConnection::doExecScript(const QString& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        QString subject;
        const DbErrorKind kind = kindOf(rc, msg, &subject);
        throw DbError(kind, rc, msg, subject);
    }
}

RecordSet SqliteConnection::doQuery(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* st = statement(sql, params);
    InUse use{st};
    const int n = sqlite3_column_count(st);
    QStringList cols;
    cols.reserve(n);
    for (int i = 0; i < n; ++i) cols << QString::fromUtf8(sqlite3_column_name(st, i));
    RecordSet::Builder rows(n);
    // The connection's lock is taken once for the whole read: every cell read below would otherwise take
    // and release it, once or twice per cell (it is recursive: taken again by its holder it costs nothing),
    // and it lets each cell be read through one sqlite3_value.
    struct Held {
        sqlite3_mutex* m;
        explicit Held(sqlite3_mutex* mutex) : m(mutex) { sqlite3_mutex_enter(m); }
        ~Held() { sqlite3_mutex_leave(m); }
    } held(sqlite3_db_mutex(m_db));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        for (int i = 0; i < n; ++i) {
            // Straight into the typed column: no QVariant per cell.
            sqlite3_value* v = sqlite3_column_value(st, i);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER: rows.appendInteger(sqlite3_value_int64(v)); break;
            case SQLITE_FLOAT: rows.appendReal(sqlite3_value_double(v)); break;
            case SQLITE_TEXT: {
                const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                rows.appendText(text, sqlite3_value_bytes(v));
                break;
            }
            case SQLITE_BLOB: {
                const char* blob = static_cast<const char*>(sqlite3_value_blob(v));
                rows.appendBytes(blob, sqlite3_value_bytes(v));
                break;
            }
            default: rows.appendNull(); break;
            }
        }
    if (rc != SQLITE_DONE) fail(rc, sql);
    return rows.finish(std::move(cols));
}

bool SqliteConnection::tableExists(const QString& name) {
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table','view') AND lower(name)=lower(?)"),
                  {name})
               .toInt() > 0;
}

bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

void SqliteConnection::beginTransaction() {
    // Takes the write lock at once: a save waits for another program's save here (busy timeout),
    // before it has written anything, instead of failing half-way.
    doExecScript(m_readOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteConnection::beginReadTransaction() {
    // Deferred: the read lock is taken at the first statement and held to the end, so every statement
    // reads the same state of the file while other programs' saves wait for it.
    doExecScript(QStringLiteral("BEGIN"));
}

void SqliteConnection::backupTo(const QString& file) {
    // The copy replaces its file: never the database it is taken from.
    if (sameFile(file, m_file))
        throw DbError(DbErrorKind::Other, SQLITE_MISUSE, QStringLiteral("备份不能写到正在使用的数据文件上: %1").arg(file));
    const QByteArray path = file.toUtf8();
    auto removeCopy = [&file] {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-journal"));
    };
    sqlite3* dest = nullptr;
    auto failWith = [&](int rc, const QString& reason) {
        const QString detail = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (dest) sqlite3_close(dest);
        dest = nullptr;
        removeCopy();
        throw DbError(rc, reason + QStringLiteral(" (") + detail + ')');
    };
    auto reasonOf = [&file](int rc) {
        switch (rc & 0xff) {
        case SQLITE_FULL: return QStringLiteral("磁盘空间不足，备份文件无法写完: %1").arg(file);
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return QStringLiteral("无法写入备份文件: %1").arg(file);
        default: return QStringLiteral("备份文件写入失败: %1").arg(file);
        }
    };

    removeCopy();
    // Private to its owner, as the database is.
    privatefile::create(file);
    int rc = sqlite3_open_v2(path.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) failWith(rc, reasonOf(rc));
    rc = sqlite3_key(dest, m_key.constData(), m_key.size());
    if (rc != SQLITE_OK) failWith(rc, reasonOf(rc));
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", m_db, "main");
    if (!backup) failWith(sqlite3_errcode(dest), reasonOf(sqlite3_errcode(dest)));
    // All pages in one step: the copy is one consistent state of the database.
    for (int tries = 0;; ++tries) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || tries >= 50) break;
        sqlite3_sleep(100);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) failWith(rc, reasonOf(rc));
    if (finished != SQLITE_OK) failWith(finished, reasonOf(finished));
    rc = sqlite3_close(dest);
    dest = nullptr;
    if (rc != SQLITE_OK) failWith(rc, reasonOf(rc));

    // The check: the copy opens with the key and passes the engine's integrity check.
    QString verdict;
    rc = sqlite3_open_v2(path.constData(), &dest, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_key(dest, m_key.constData(), m_key.size());
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(dest, "PRAGMA integrity_check", -1, &st, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        else if (rc == SQLITE_OK)
            rc = sqlite3_errcode(dest);
        sqlite3_finalize(st);
    }
    if (verdict != QLatin1String("ok"))
        failWith(rc == SQLITE_OK ? SQLITE_CORRUPT : rc,
                 QStringLiteral("备份文件校验失败: %1 %2").arg(file, verdict.left(200)));
    sqlite3_close(dest);
}

void SqliteConnection::changeKey(const QString& key) {
    if (inTransaction())
        throw DbError(DbErrorKind::Other, SQLITE_MISUSE, QStringLiteral("保存进行中，不能更换密钥"));
    if (m_readOnly)
        throw DbError(DbErrorKind::ReadOnly, SQLITE_READONLY, QStringLiteral("数据文件只读，不能更换密钥: %1").arg(m_file));
    const QByteArray k = key.toUtf8();
    // The engine rewrites every page under the new key in one transaction: a change cut short leaves
    // the file under the old key.
    const int rc = sqlite3_rekey(m_db, k.constData(), int(k.size()));
    if (rc != SQLITE_OK) fail(rc, {});
    m_key = k;
}

}  // namespace tv
