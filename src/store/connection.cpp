#include "store/connection.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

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

QVariant columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                   sqlite3_column_bytes(st, i)));
    default:
        return {};
    }
}

struct Stmt {
    sqlite3_stmt* st = nullptr;
    ~Stmt() { sqlite3_finalize(st); }
};

}  // namespace

std::unique_ptr<Connection> Connection::open(const QString& file, const QString& key, OpenMode mode) {
    if (mode == OpenMode::ExistingOnly && !QFileInfo(file).isFile())
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("数据文件不存在: %1").arg(file));
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr);
    std::unique_ptr<Connection> conn(new Connection(db, file));
    if (rc != SQLITE_OK) conn->fail(rc, {});
    const QByteArray k = key.toUtf8();
    rc = sqlite3_key(db, k.constData(), k.size());
    if (rc != SQLITE_OK) conn->fail(rc, {});
    conn->m_key = k;
    // A wrong key only shows at the first statement that reads the file.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_NOTADB)
        throw DbError(rc, QStringLiteral("数据文件口令错误或不是数据文件: %1").arg(file));
    if (rc != SQLITE_OK) conn->fail(rc, {});
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    return conn;
}

Connection::~Connection() { sqlite3_close(m_db); }

void Connection::fail(int rc, const QString& sql) const {
    QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    Q_UNUSED(sql);
    throw DbError(rc, msg);
}

int Connection::exec(const QString& sql, const QVariantList& params) {
    Stmt s;
    const QByteArray q = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, q.constData(), q.size(), &s.st, nullptr);
    if (rc != SQLITE_OK) fail(rc, sql);
    for (int i = 0; i < params.size(); ++i) bindValue(s.st, i + 1, params[i]);
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc, sql);
    return sqlite3_changes(m_db);
}

void Connection::execScript(const QString& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DbError(rc, msg);
    }
}

RecordSet Connection::query(const QString& sql, const QVariantList& params) {
    Stmt s;
    const QByteArray q = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, q.constData(), q.size(), &s.st, nullptr);
    if (rc != SQLITE_OK) fail(rc, sql);
    for (int i = 0; i < params.size(); ++i) bindValue(s.st, i + 1, params[i]);
    const int n = sqlite3_column_count(s.st);
    QStringList cols;
    for (int i = 0; i < n; ++i) cols << QString::fromUtf8(sqlite3_column_name(s.st, i));
    QVector<QVector<QVariant>> rows;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i) row[i] = columnValue(s.st, i);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(rc, sql);
    return RecordSet(cols, std::move(rows));
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params) {
    RecordSet rs = query(sql, params);
    return rs.isEmpty() ? QVariant() : rs.value(0, 0);
}

qint64 Connection::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

bool Connection::tableExists(const QString& name) {
    return scalar("SELECT count(*) FROM sqlite_master WHERE type IN ('table','view') AND lower(name)=lower(?)",
                  {name})
               .toInt() > 0;
}

bool Connection::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

void Connection::backupTo(const QString& file) {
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

Transaction::Transaction(Connection& conn) : m_conn(conn), m_nested(conn.inTransaction()) {
    static int counter = 0;
    if (m_nested) {
        m_name = QStringLiteral("sp%1").arg(++counter);
        m_conn.execScript("SAVEPOINT " + m_name);
    } else {
        m_conn.execScript("BEGIN IMMEDIATE");
    }
}

Transaction::~Transaction() {
    if (m_done) return;
    try {
        if (m_nested)
            m_conn.execScript("ROLLBACK TO " + m_name + "; RELEASE " + m_name);
        else
            m_conn.execScript("ROLLBACK");
    } catch (...) {
    }
}

void Transaction::commit() {
    if (m_done) return;
    m_conn.execScript(m_nested ? "RELEASE " + m_name : QStringLiteral("COMMIT"));
    m_done = true;
}

}  // namespace tv
