#include "store/pgconnection.h"

#include "store/schema.h"
#include "store/serverwait.h"

#include <libpq-fe.h>

#include <QDate>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <optional>
#include <vector>

namespace tv {

namespace {

// Type oids of the result columns that are read as numbers (pg_type.h).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

// One result cell, typed by its column, straight into the record set's column.
void appendCell(RecordSet::Builder& out, const PGresult* r, int row, int col, Oid type) {
    if (PQgetisnull(r, row, col)) return out.appendNull();
    const char* v = PQgetvalue(r, row, col);
    const int len = PQgetlength(r, row, col);
    switch (type) {
    case kBool: return out.appendInteger(v[0] == 't' ? 1 : 0);
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return out.appendInteger(std::strtoll(v, nullptr, 10));
    case kFloat4:
    case kFloat8: return out.appendReal(QByteArray::fromRawData(v, len).toDouble());
    case kNumeric: {
        // sum() of integers is numeric on the server and an integer in the file.
        const QByteArray b = QByteArray::fromRawData(v, len);
        bool ok = false;
        if (!b.contains('.') && !b.contains('e') && !b.contains('E')) {
            const qlonglong n = b.toLongLong(&ok);
            if (ok) return out.appendInteger(n);
        }
        return out.appendReal(b.toDouble());
    }
    case kBytea: {
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
        out.appendBytes(reinterpret_cast<const char*>(raw), qsizetype(n));
        PQfreemem(raw);
        return;
    }
    default: return out.appendText(v, len);
    }
}

// A value as the text the server parses it from; binary only for byte arrays.
struct Param {
    QByteArray data;
    bool null = false;
    bool binary = false;
};

Param toParam(const QVariant& v) {
    Param p;
    if (!v.isValid() || v.isNull()) {
        p.null = true;
        return p;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: p.data = v.toBool() ? "1" : "0"; break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: p.data = QByteArray::number(v.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float:
        p.data = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest).toUtf8();
        break;
    case QMetaType::QDate: p.data = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8(); break;
    case QMetaType::QDateTime:
        p.data = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        break;
    case QMetaType::QByteArray:
        p.data = v.toByteArray();
        p.binary = true;
        break;
    default: p.data = v.toString().toUtf8();
    }
    return p;
}

DbError::Kind kindOf(const QByteArray& state) {
    if (state.startsWith("23")) return DbError::Kind::Constraint;
    if (state == "55P03") return DbError::Kind::Busy;  // lock_timeout ran out
    if (state == "42P01") return DbError::Kind::MissingTable;
    if (state.startsWith("22")) return DbError::Kind::DataType;
    if (state == "25006") return DbError::Kind::ReadOnly;
    if (state == "53100") return DbError::Kind::DiskFull;
    if (state == "40001" || state == "40P01") return DbError::Kind::Retryable;
    if (state == "25P02") return DbError::Kind::Aborted;
    if (state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return DbError::Kind::ConnectionLost;
    if (state == "3D000" || state.startsWith("28")) return DbError::Kind::CantConnect;
    return DbError::Kind::Other;
}

void quietNotices(void*, const char*) {}

// Which server of a list of hosts a connection takes.
enum class Target { Writes, Any, PreferStandby };

PGconn* connectTo(const QString& conninfo, const QString& password = QString(), Target target = Target::Writes) {
    const QByteArray text = conninfo.toUtf8(), secret = password.toUtf8();
    // The text is expanded in place of dbname: keys before it give way to what the text says, keys after
    // it win. A server that does not answer is given up after a while (per address of a list of hosts),
    // unless the text or PGCONNECT_TIMEOUT sets its own limit.
    const QByteArray timeout = qEnvironmentVariableIsSet("PGCONNECT_TIMEOUT")
                                   ? qgetenv("PGCONNECT_TIMEOUT")
                                   : QByteArray::number(ServerWait::connectTimeoutSeconds());
    std::vector<const char*> keys{"connect_timeout"}, values{timeout.constData()};
    // Of a list of hosts (host=a,b) a connection that writes takes the one that accepts writes now: after
    // a standby was promoted, the new primary. A read-only session takes any; a report connection a
    // standby whatever the text says.
    if (target == Target::Writes) {
        keys.push_back("target_session_attrs");
        values.push_back("read-write");
    }
    keys.push_back("dbname");
    values.push_back(text.constData());
    if (target == Target::PreferStandby) {
        keys.push_back("target_session_attrs");
        values.push_back("prefer-standby");
    }
    // The password after the text wins over anything it says.
    if (!secret.isEmpty()) {
        keys.push_back("password");
        values.push_back(secret.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* c = PQconnectdbParams(keys.data(), values.data(), 1);
    if (c && PQstatus(c) == CONNECTION_OK) PQsetNoticeProcessor(c, quietNotices, nullptr);
    return c;
}

[[noreturn]] void cantOpen(PGconn* c) {
    const QString msg = c ? QString::fromUtf8(PQerrorMessage(c)).trimmed() : QStringLiteral("out of memory");
    PQfinish(c);
    throw DbError(DbError::Kind::CantConnect, 0, QStringLiteral("无法连接数据库服务器: %1").arg(msg));
}

QString quoteConnValue(const QString& v) {
    QString out = v;
    out.replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("\\'"));
    return '\'' + out + '\'';
}

}  // namespace

struct PgConnection::Result {
    PGresult* r = nullptr;
    explicit Result(PGresult* res) : r(res) {}
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    ~Result() { PQclear(r); }
    bool ok() const {
        const ExecStatusType s = PQresultStatus(r);
        return r && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
    }
};

std::unique_ptr<PgConnection> PgConnection::open(const QString& conninfo, const QString& password, bool readOnly) {
    PGconn* c = connectTo(conninfo, password, readOnly ? Target::Any : Target::Writes);
    if (!c || PQstatus(c) != CONNECTION_OK) cantOpen(c);
    std::unique_ptr<PgConnection> conn(new PgConnection(c, conninfo));
    conn->m_readOnly = readOnly;
    conn->configureSession();
    conn->ensureScratchTables();
    conn->applyReadOnly();
    return conn;
}

void PgConnection::applyReadOnly() {
    if (!m_readOnly) return;
    Result r = execText("SET default_transaction_read_only TO on");
    if (!r.ok()) fail(r, QString());
}

PgConnection::PgConnection(pg_conn* conn, QString conninfo) : m_conn(conn), m_conninfo(std::move(conninfo)) {}

PgConnection::~PgConnection() { PQfinish(m_conn); }

void PgConnection::configureSession() {
    PQsetClientEncoding(m_conn, "UTF8");
    // Dates and times come back as yyyy-mm-dd; a lock held by another operator is waited for a while,
    // not for ever.
    Result r = execText("SET datestyle TO ISO, YMD; SET lock_timeout TO '10s'; SET client_min_messages TO warning");
    if (!r.ok()) fail(r, QString());
}

QString PgConnection::serverAddress() const {
    const QString host = QString::fromUtf8(PQhost(m_conn));
    const QString port = QString::fromUtf8(PQport(m_conn));
    return (host.isEmpty() || host.startsWith('/') ? QStringLiteral("本机") : host) + ':' + port;
}

QString PgConnection::fileName() const {
    return QStringLiteral("PostgreSQL: %1").arg(QString::fromUtf8(PQdb(m_conn)));
}

void PgConnection::backupTo(const QString&) {
    throw DbError(DbError::Kind::Other, 0, QStringLiteral("服务器上的数据库由服务器备份（pg_dump），不在本机复制"));
}

void PgConnection::changeKey(const QString&) {
    throw DbError(DbError::Kind::Other, 0, QStringLiteral("服务器上的数据库没有本机密钥：它的访问由服务器管理"));
}

QString PgConnection::withDatabase(const QString& conninfo, const QString& dbname) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.toUtf8().constData(), &err);
    if (!opts) {
        const QString msg = QString::fromUtf8(err ? err : "invalid connection text").trimmed();
        PQfreemem(err);
        throw DbError(DbError::Kind::CantConnect, 0, msg);
    }
    QStringList parts;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || qstrcmp(o->keyword, "dbname") == 0) continue;
        parts << QString::fromUtf8(o->keyword) + '=' + quoteConnValue(QString::fromUtf8(o->val));
    }
    PQconninfoFree(opts);
    parts << QStringLiteral("dbname=") + quoteConnValue(dbname);
    return parts.join(' ');
}

std::unique_ptr<PgConnection> PgConnection::openForReports(const QString& conninfo, const QString& password) {
    PGconn* c = connectTo(conninfo, password, Target::PreferStandby);
    if (!c || PQstatus(c) != CONNECTION_OK) cantOpen(c);
    std::unique_ptr<PgConnection> conn(new PgConnection(c, conninfo));
    conn->m_readOnly = true;
    conn->m_reportsOnly = true;
    conn->configureSession();
    conn->applyReadOnly();
    return conn;
}

std::unique_ptr<Connection> Connection::openReportServer(const QString& serviceOrText, const QString& password) {
    return PgConnection::openForReports(PgConnection::conninfoFor(serviceOrText), password);
}

std::unique_ptr<Connection> Connection::openServer(const QString& serviceOrText, const QString& password,
                                               bool readOnly) {
    return PgConnection::open(PgConnection::conninfoFor(serviceOrText), password, readOnly);
}

bool PgConnection::isConnectionText(const QString& text) {
    static const QRegularExpression keyValue(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive) || keyValue.match(t).hasMatch();
}

bool PgConnection::isDefinedService(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty() || n.contains('[') || n.contains(']')) return false;
    QStringList files;
    const QString user = qEnvironmentVariable("PGSERVICEFILE");
    files << (user.isEmpty() ? QDir::homePath() + QStringLiteral("/.pg_service.conf") : user);
    const QString sysconf = qEnvironmentVariable("PGSYSCONFDIR");
    files << (sysconf.isEmpty() ? QStringLiteral("/etc/postgresql-common") : sysconf) + QStringLiteral("/pg_service.conf");
    const QString header = '[' + n + ']';
    for (const QString& f : files) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        while (!file.atEnd())
            if (QString::fromUtf8(file.readLine()).trimmed() == header) return true;
    }
    return false;
}

QString PgConnection::conninfoFor(const QString& serviceOrText) {
    const QString t = serviceOrText.trimmed();
    if (t.isEmpty() || isConnectionText(t)) return t;
    return QStringLiteral("service=") + quoteConnValue(t);
}

bool PgConnection::carriesSecret(const QString& conninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfoFor(conninfo).toUtf8().constData(), &err);
    if (!opts) {
        // libpq's message may quote a piece of the text, which may be a password: not repeated.
        PQfreemem(err);
        throw DbError(DbError::Kind::CantConnect, 0, QStringLiteral("连接文字的格式不对"));
    }
    bool secret = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val && *o->val && (qstrcmp(o->keyword, "password") == 0 || qstrcmp(o->keyword, "sslpassword") == 0))
            secret = true;
    PQconninfoFree(opts);
    return secret;
}

namespace {
// One value in COPY's text format: backslash, tab, newline and carriage return escaped, \N for null.
void appendCopyValue(QByteArray& out, const QVariant& v) {
    const Param p = toParam(v);
    if (p.null) {
        out += "\\N";
        return;
    }
    if (p.binary) {
        out += "\\\\x";
        out += p.data.toHex();
        return;
    }
    for (const char c : p.data) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}
}  // namespace

void PgConnection::copyRows(const QString& table, const QStringList& columns,
                            const QVector<QVector<QVariant>>& rows) {
    // Refused before anything is sent, as for bound parameters.
    for (const QVector<QVariant>& row : rows) checkParameters(row);
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1Char(',')));
    {
        Result start = execText(sql.toUtf8().constData());
        if (PQresultStatus(start.r) != PGRES_COPY_IN) fail(start, sql);
    }
    QByteArray buf;
    buf.reserve(1 << 20);
    bool sent = true;
    for (const QVector<QVariant>& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c) buf += '\t';
            appendCopyValue(buf, row[c]);
        }
        buf += '\n';
        if (buf.size() >= (1 << 20)) {
            sent = PQputCopyData(m_conn, buf.constData(), int(buf.size())) == 1;
            buf.clear();
            if (!sent) break;
        }
    }
    if (sent && !buf.isEmpty()) sent = PQputCopyData(m_conn, buf.constData(), int(buf.size())) == 1;
    PQputCopyEnd(m_conn, sent ? nullptr : "client could not send the rows");
    // The outcome of COPY, then the end of the command's results.
    Result end = collect();
    if (!end.ok()) fail(end, sql);
}

bool PgConnection::createDatabase(const QString& conninfo) {
    // The name to create is the one the connection text resolves to (a service file may give it).
    PGconn* probe = connectTo(conninfo);
    if (!probe) throw DbError(DbError::Kind::CantConnect, 0, QStringLiteral("out of memory"));
    const bool exists = PQstatus(probe) == CONNECTION_OK;
    const QString name = QString::fromUtf8(PQdb(probe));
    PQfinish(probe);
    if (exists) return false;

    auto admin = open(withDatabase(conninfo, QStringLiteral("postgres")));
    const QByteArray n = name.toUtf8();
    char* ident = PQescapeIdentifier(admin->m_conn, n.constData(), size_t(n.size()));
    const QString quoted = QString::fromUtf8(ident);
    PQfreemem(ident);
    try {
        admin->execScript(QStringLiteral("CREATE DATABASE ") + quoted +
                          QStringLiteral(" ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"));
    } catch (const DbError& e) {
        if (e.sqlState() == QLatin1String("42P04")) return false;  // created meanwhile by someone else
        throw;
    }
    return true;
}

void PgConnection::dropDatabase(const QString& conninfo) {
    PGconn* probe = connectTo(conninfo);
    const QString name = probe ? QString::fromUtf8(PQdb(probe)) : QString();
    PQfinish(probe);
    if (name.isEmpty()) return;
    auto admin = open(withDatabase(conninfo, QStringLiteral("postgres")));
    const QByteArray n = name.toUtf8();
    char* ident = PQescapeIdentifier(admin->m_conn, n.constData(), size_t(n.size()));
    const QString quoted = QString::fromUtf8(ident);
    PQfreemem(ident);
    admin->execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted + QStringLiteral(" WITH (FORCE)"));
}

QByteArray PgConnection::rewritePlaceholders(const QString& sql) {
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int n = 0;
    enum { Plain, Str, Ident, Line, Block } state = Plain;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        const char next = i + 1 < in.size() ? in[i + 1] : '\0';
        switch (state) {
        case Plain:
            if (c == '?') {
                out += '$';
                out += QByteArray::number(++n);
                continue;
            }
            if (c == '\'') state = Str;
            else if (c == '"') state = Ident;
            else if (c == '-' && next == '-') state = Line;
            else if (c == '/' && next == '*') state = Block;
            break;
        case Str:  // '' inside text leaves and re-enters this state
            if (c == '\'') state = Plain;
            break;
        case Ident:
            if (c == '"') state = Plain;
            break;
        case Line:
            if (c == '\n') state = Plain;
            break;
        case Block:
            if (c == '*' && next == '/') {
                out += c;
                out += next;
                ++i;
                state = Plain;
                continue;
            }
            break;
        }
        out += c;
    }
    return out;
}

PgConnection::Result PgConnection::execText(const char* sql) {
    startRequest();
    flushBegin();
    ++m_roundTrips;
    if (!sendable(PQsendQuery(m_conn, sql))) return Result(nullptr);
    return collect();
}

void PgConnection::startRequest() {
    // A call made while another waits for its answer (a timer of a window, during the wait's dialog):
    // the connection is busy, and the caller tries again later.
    if (m_waiting)
        throw DbError(DbError::Kind::Busy, 0, QStringLiteral("数据库服务器正在处理上一项操作，请稍后再试"));
    m_waitCancelled = false;
}

bool PgConnection::sendable(int sent) {
    // A request that could not be sent leaves its reason in PQerrorMessage: the caller's failure shows it.
    return sent == 1;
}

QString PgConnection::waitText() const {
    const QString host = QString::fromUtf8(PQhost(m_conn));
    const QString where = host.startsWith('/') || host.isEmpty() ? QStringLiteral("数据库服务器")
                                                                 : QStringLiteral("数据库服务器 %1").arg(host);
    return m_committing ? QStringLiteral("正在等待%1确认保存…").arg(where)
                        : QStringLiteral("正在等待%1答复…").arg(where);
}

void PgConnection::awaitAnswer() {
    if (!PQisBusy(m_conn)) return;
    ServerWait* const waiter = ServerWait::current();
    QElapsedTimer clock;
    clock.start();
    bool asked = false;
    qint64 cancelledAt = -1;
    m_waiting = true;
    while (PQisBusy(m_conn) && PQstatus(m_conn) == CONNECTION_OK) {
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        if (p.fd < 0) break;
        const int ready = ::poll(&p, 1, 100);
        if (ready > 0) {
            if (PQconsumeInput(m_conn) != 1) break;  // the connection broke: PQgetResult says so
            continue;
        }
        const qint64 elapsed = clock.elapsed();
        if (cancelledAt < 0 && waiter && elapsed >= ServerWait::patienceMs()) {
            asked = true;
            if (!waiter->waiting(waitText(), elapsed)) {
                m_waitCancelled = true;
                cancelledAt = elapsed;
                // The server is asked to stop the request; it answers with the statement's error.
                if (PGcancel* cancel = PQgetCancel(m_conn)) {
                    char why[256];
                    PQcancel(cancel, why, int(sizeof why));
                    PQfreeCancel(cancel);
                }
            }
        }
        if (cancelledAt >= 0 && elapsed - cancelledAt > ServerWait::cancelGraceMs()) {
            // No answer to the cancel either (the server or the way to it is gone): the connection is
            // given up; the next read fails and the connection is made again.
            ::shutdown(p.fd, SHUT_RDWR);
            PQconsumeInput(m_conn);
            break;
        }
    }
    m_waiting = false;
    if (asked) waiter->over();
}

PgConnection::Result PgConnection::collect() {
    // As PQexec: the last result of the request (a failed statement ends it), or the start of a COPY.
    PGresult* last = nullptr;
    for (;;) {
        awaitAnswer();
        PGresult* r = PQgetResult(m_conn);
        if (!r) break;
        PQclear(last);
        last = r;
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH || PQstatus(m_conn) == CONNECTION_BAD)
            break;
    }
    // A statement's answer came but the connection broke before the server said it was ready again (a
    // commit's end among it): no success is taken from it; the caller's failure reconnects and tells.
    const ExecStatusType st = PQresultStatus(last);
    if (last && PQstatus(m_conn) == CONNECTION_BAD && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)) {
        PQclear(last);
        last = nullptr;
    }
    return Result(last);
}

PgConnection::Result PgConnection::run(const QString& sql, const QVariantList& params, bool prepared) {
    startRequest();
    flushBegin();
    // A statement run again and again is parsed and planned once per connection: prepared under a name
    // the first time, then only executed. A reconnect (fail) forgets the names with the session.
    QByteArray name;
    if (prepared) {
        name = m_prepared.value(sql);
        if (name.isEmpty()) {
            const QByteArray candidate = "tv_" + QByteArray::number(++m_statementsNamed);
            ++m_roundTrips;
            Result p = sendable(PQsendPrepare(m_conn, candidate.constData(), rewritePlaceholders(sql).constData(), 0,
                                              nullptr))
                           ? collect()
                           : Result(nullptr);
            if (!p.ok()) fail(p, sql);
            m_prepared.insert(sql, candidate);
            name = candidate;
        }
    }
    std::vector<Param> ps;
    ps.reserve(size_t(params.size()));
    for (const QVariant& v : params) ps.push_back(toParam(v));
    std::vector<const char*> values(ps.size());
    std::vector<int> lengths(ps.size()), formats(ps.size());
    for (size_t i = 0; i < ps.size(); ++i) {
        values[i] = ps[i].null ? nullptr : ps[i].data.constData();
        lengths[i] = int(ps[i].data.size());
        formats[i] = ps[i].binary ? 1 : 0;
    }
    ++m_roundTrips;
    const int sent = prepared ? PQsendQueryPrepared(m_conn, name.constData(), int(ps.size()), values.data(),
                                                    lengths.data(), formats.data(), 0)
                              : PQsendQueryParams(m_conn, rewritePlaceholders(sql).constData(), int(ps.size()),
                                                  nullptr, values.data(), lengths.data(), formats.data(), 0);
    Result r = sendable(sent) ? collect() : Result(nullptr);
    if (!r.ok()) fail(r, sql);
    return r;
}

void PgConnection::fail(const Result& r, const QString& sql, bool commit) {
    Q_UNUSED(sql);
    const char* st = r.r ? PQresultErrorField(r.r, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray state = st ? QByteArray(st) : QByteArray();
    QString message = QString::fromUtf8(r.r ? PQresultErrorMessage(r.r) : PQerrorMessage(m_conn)).trimmed();
    if (message.isEmpty()) message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    DbError::Kind kind = kindOf(state);

    // A server that went away while the connection was idle (restarted, stopped at once) shows at the
    // next statement as a failure without SQLSTATE while libpq may still call the connection good: a
    // second statement would fail again. An empty statement tells: on a broken connection it fails and
    // libpq marks the connection bad; on a sound one it does nothing, also inside a transaction.
    if ((state.isEmpty() || kind == DbError::Kind::ConnectionLost) && PQstatus(m_conn) == CONNECTION_OK &&
        PQsendQuery(m_conn, "") == 1)
        collect();

    if (PQstatus(m_conn) == CONNECTION_BAD || (commit && kind == DbError::Kind::ConnectionLost)) {
        // The server went away: whatever was open is gone. Connect again so the next statement works,
        // with the session settings and the scratch tables this connection had.
        kind = DbError::Kind::ConnectionLost;
        const QString before = serverAddress();
        const bool reconnected = reconnect();
        const QString detail = message.simplified();
        if (reconnected && serverAddress() != before && !commit)
            message = QStringLiteral("与数据库服务器 %1 的连接中断，本次操作没有保存任何数据；已改连到现在接受保存的"
                                     "服务器 %2，请再做一次。（%3）")
                          .arg(before, serverAddress(), detail);
        else if (commit)
            message = QStringLiteral("提交时与数据库服务器的连接中断，无法确定数据是否已保存，请重新查询后再操作（%1）")
                          .arg(detail);
        else if (reconnected)
            message = QStringLiteral("与数据库服务器的连接中断（服务器可能已重新启动），本次操作没有保存任何数据；"
                                     "已重新连接，请再做一次。（%1）")
                          .arg(detail);
        else
            message = QStringLiteral("与数据库服务器的连接中断，本次操作没有保存任何数据；暂时无法重新连接，"
                                     "请稍后再试。（%1）")
                          .arg(detail);
    }
    if (state == "57014" && m_waitCancelled)
        message = QStringLiteral("已取消：数据库服务器上的这项操作已经停止，没有保存任何数据。");
    QString subject;
    if (kind == DbError::Kind::MissingTable) {
        const char* table = PQresultErrorField(r.r, PG_DIAG_TABLE_NAME);
        if (table) subject = QString::fromUtf8(table);
    }
    throw DbError(kind, 0, message, subject).setSqlState(QString::fromLatin1(state));
}

int PgConnection::doExec(const QString& sql, const QVariantList& params) {
    Result r = run(sql, params);
    const char* n = PQcmdTuples(r.r);
    return n && *n ? std::atoi(n) : 0;
}

void PgConnection::doExecScript(const QString& sql) {
    Result r = execText(sql.toUtf8().constData());
    if (!r.ok()) fail(r, sql);
}

RecordSet PgConnection::doQuery(const QString& sql, const QVariantList& params) { return records(run(sql, params)); }

RecordSet PgConnection::doQueryPrepared(const QString& sql, const QVariantList& params) {
    return records(run(sql, params, true));
}

bool PgConnection::reconnect() {
    m_inTransaction = false;
    m_beginPending = false;
    m_prepared.clear();
    PQreset(m_conn);
    bool reconnected = PQstatus(m_conn) == CONNECTION_OK;
    if (reconnected) {
        PQsetNoticeProcessor(m_conn, quietNotices, nullptr);
        try {
            configureSession();
            ensureScratchTables();
            applyReadOnly();
        } catch (const DbError&) {
            reconnected = PQstatus(m_conn) == CONNECTION_OK;
        }
    }
    return reconnected;
}

void PgConnection::flushBegin() {
    if (!m_beginPending) return;
    m_beginPending = false;
    Result r = execText("BEGIN ISOLATION LEVEL READ COMMITTED");
    if (!r.ok()) fail(r, QStringLiteral("BEGIN"));
}

bool PgConnection::keepsTokens() {
    if (m_readOnly) return false;
    if (m_tokenTable < 0) {
        // Looked at outside the transaction's statements' order does not matter: a catalog read.
        const bool pending = m_beginPending;
        m_beginPending = false;
        Result r = execText("SELECT 1 FROM pg_catalog.pg_class c WHERE c.relname='save_token' AND c.relkind='r' "
                            "AND pg_catalog.pg_table_is_visible(c.oid)");
        m_beginPending = pending;
        if (!r.ok()) fail(r, QString());
        m_tokenTable = PQntuples(r.r) > 0 ? 1 : 0;
    }
    return m_tokenTable == 1;
}

namespace {

QString newToken() {
    const quint64 a = QRandomGenerator::system()->generate64(), b = QRandomGenerator::system()->generate64();
    return QStringLiteral("%1%2").arg(a, 16, 16, QLatin1Char('0')).arg(b, 16, 16, QLatin1Char('0'));
}

const QString kTokenRow = QStringLiteral(
    "INSERT INTO save_token(token, done_at) VALUES (?, to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'))");

}  // namespace

void PgConnection::resolveLostCommit(const QString& detail, const QString& token) {
    const QString unknown =
        QStringLiteral("提交时与数据库服务器的连接中断，无法确定数据是否已保存，请重新查询后再操作（%1）").arg(detail);
    if (!reconnect() || token.isEmpty()) throw DbError(DbError::Kind::ConnectionLost, 0, unknown).setMaybeStored();
    // The claim waits for a transaction that still holds the token (the lost one, still committing)
    // and, once made, keeps a late copy of that transaction from committing.
    const QByteArray value = token.toLatin1();
    const QByteArray sql = rewritePlaceholders(kTokenRow);
    const char* values[] = {value.constData()};
    // The claim's own commit does not wait for a standby (the one the lost commit waited for may be gone):
    // it only has to keep a late copy of the lost transaction out of this server.
    if (PQsendQuery(m_conn, "SET synchronous_commit TO local") == 1) collect();
    ++m_roundTrips;
    Result claim = PQsendQueryParams(m_conn, sql.constData(), 1, nullptr, values, nullptr, nullptr, 0) == 1
                       ? collect()
                       : Result(nullptr);
    if (PQstatus(m_conn) == CONNECTION_OK && PQsendQuery(m_conn, "RESET synchronous_commit") == 1) collect();
    if (claim.ok())
        throw DbError(DbError::Kind::ConnectionLost, 0,
                      QStringLiteral("与数据库服务器的连接中断（服务器可能已重新启动），本次操作没有保存任何数据；"
                                     "已重新连接，请再做一次。（%1）")
                          .arg(detail));
    const char* st = PQresultErrorField(claim.r, PG_DIAG_SQLSTATE);
    if (st && qstrcmp(st, "23505") == 0) return;  // the token is there: the commit stored the work
    if (PQstatus(m_conn) != CONNECTION_OK) reconnect();
    throw DbError(DbError::Kind::ConnectionLost, 0, unknown).setMaybeStored();
}

QList<RecordSet> PgConnection::pipeline(const QList<Statement>& statements, bool commit) {
    startRequest();
    QList<Statement> all;
    const bool begin = m_beginPending;
    m_beginPending = false;
    if (begin) all << Statement{QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED"), {}};
    all << statements;
    QString token;
    if (commit) {
        if (!m_readTransaction && keepsTokens()) {
            token = newToken();
            all << Statement{kTokenRow, {token}};
        }
        all << Statement{QStringLiteral("COMMIT"), {}};
        m_inTransaction = false;
    }
    // One request: each statement (prepared first when this connection has not seen it), then Sync.
    if (PQenterPipelineMode(m_conn) != 1) fail(Result(nullptr), QString());
    QList<QString> preparedNow;
    std::vector<bool> isStatement;  // per result expected: a caller's statement (true), or a prepare, BEGIN, COMMIT
    bool queued = true;
    const int callersFrom = begin ? 1 : 0, callersTo = callersFrom + int(statements.size());
    for (int i = 0; i < int(all.size()); ++i) {
        const Statement& s = all.at(i);
        QByteArray name = m_prepared.value(s.sql);
        if (name.isEmpty()) {
            name = "tv_" + QByteArray::number(++m_statementsNamed);
            queued = queued && PQsendPrepare(m_conn, name.constData(), rewritePlaceholders(s.sql).constData(), 0,
                                             nullptr) == 1;
            m_prepared.insert(s.sql, name);
            preparedNow << s.sql;
            isStatement.push_back(false);
        }
        std::vector<Param> ps;
        for (const QVariant& v : s.params) ps.push_back(toParam(v));
        std::vector<const char*> values(ps.size());
        std::vector<int> lengths(ps.size()), formats(ps.size());
        for (size_t i = 0; i < ps.size(); ++i) {
            values[i] = ps[i].null ? nullptr : ps[i].data.constData();
            lengths[i] = int(ps[i].data.size());
            formats[i] = ps[i].binary ? 1 : 0;
        }
        queued = queued && PQsendQueryPrepared(m_conn, name.constData(), int(ps.size()), values.data(),
                                               lengths.data(), formats.data(), 0) == 1;
        isStatement.push_back(i >= callersFrom && i < callersTo);
    }
    queued = queued && PQpipelineSync(m_conn) == 1;
    ++m_roundTrips;
    // While the answer is awaited the waiter is told whether a commit is waited for; a commit the
    // operator stopped waiting for has an unknown outcome whatever the server answers after the cancel
    // (a commit waiting for a standby is kept on this server when cancelled): it is looked up.
    m_committing = commit;
    m_waitCancelled = false;
    struct Reset {
        PgConnection* c;
        ~Reset() { c->m_committing = false; }
    } reset{this};

    QList<RecordSet> out;
    std::optional<Result> failed;
    bool complete = queued;
    for (size_t k = 0; complete && k < isStatement.size(); ++k) {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            complete = false;
            break;
        }
        awaitAnswer();
        Result r(PQgetResult(m_conn));
        const ExecStatusType st = PQresultStatus(r.r);
        if (!r.r) {
            complete = false;  // the connection broke before this result
            break;
        }
        if (st == PGRES_FATAL_ERROR) {
            if (!failed) failed.emplace(std::move(r));
        } else if (isStatement[k] && st != PGRES_PIPELINE_ABORTED) {
            out << records(r);
        }
        for (;;) {  // the end of this command's results
            awaitAnswer();
            PGresult* rest = PQgetResult(m_conn);
            if (!rest) break;
            PQclear(rest);
        }
    }
    if (complete && PQstatus(m_conn) == CONNECTION_OK) {
        awaitAnswer();
        Result sync(PQgetResult(m_conn));
        if (PQresultStatus(sync.r) != PGRES_PIPELINE_SYNC) {
            complete = false;
            while (PGresult* rest = PQgetResult(m_conn)) PQclear(rest);
        }
    } else {
        complete = false;
    }
    PQexitPipelineMode(m_conn);
    const auto lostState = [](const Result& r) {
        const char* st = r.r ? PQresultErrorField(r.r, PG_DIAG_SQLSTATE) : nullptr;
        return !st || kindOf(QByteArray(st)) == DbError::Kind::ConnectionLost;
    };
    if (failed && lostState(*failed)) complete = false;
    if (commit && m_waitCancelled) complete = false;
    if (failed && complete) {
        // A statement failed: the server ran none after it (the commit among them). The transaction is
        // left aborted for the caller's rollback; prepares after the failure were skipped.
        for (const QString& sql : std::as_const(preparedNow)) m_prepared.remove(sql);
        m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
        fail(*failed, QString());
    }
    if (!complete) {
        const QString detail = QString::fromUtf8(PQerrorMessage(m_conn)).simplified();
        // Whatever the server got, the commit's outcome is looked up; without a commit the work is gone.
        if (commit) {
            // Returns when the commit stored the work; the answers of its statements are lost.
            resolveLostCommit(detail, token);
            while (out.size() < statements.size()) out << RecordSet();
            return out;
        }
        if (failed) fail(*failed, QString());
        fail(Result(nullptr), QString());
    }
    return out;
}

QList<RecordSet> PgConnection::doRunBatch(const QList<Statement>& statements) {
    if (!m_inTransaction || statements.isEmpty()) return Connection::doRunBatch(statements);
    return pipeline(statements, false);
}

QList<RecordSet> PgConnection::doCommitWith(const QList<Statement>& statements) {
    if (!m_inTransaction) return Connection::doCommitWith(statements);
    return pipeline(statements, true);
}

RecordSet PgConnection::records(const Result& r) const {
    const int cols = PQnfields(r.r);
    const int rows = PQntuples(r.r);
    QStringList names;
    std::vector<Oid> types(size_t(qMax(cols, 0)));
    for (int c = 0; c < cols; ++c) {
        names << QString::fromUtf8(PQfname(r.r, c));
        types[size_t(c)] = PQftype(r.r, c);
    }
    RecordSet::Builder data(cols, rows);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c) appendCell(data, r.r, i, c, types[size_t(c)]);
    return data.finish(std::move(names));
}

qint64 PgConnection::doInsert(const QString& sql, const QVariantList& params, const QString& keyColumn) {
    Result r = run(sql + QStringLiteral(" RETURNING ") + keyColumn, params);
    if (PQntuples(r.r) == 0 || PQgetisnull(r.r, 0, 0)) return 0;
    return std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
}

bool PgConnection::tableExists(const QString& name) {
    return scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class c WHERE c.relname=lower(?) "
                                 "AND c.relkind IN ('r','v','p','m') AND pg_catalog.pg_table_is_visible(c.oid)"),
                  {name})
               .toInt() > 0;
}

bool PgConnection::inTransaction() const {
    if (m_beginPending) return true;
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void PgConnection::ensureScratchTables() {
    // They are made when the connection opens (and again after a reconnect), outside any transaction:
    // inside a read-only transaction a CREATE is refused even when the table is there, and tables made
    // inside a transaction that rolls back are gone with it.
    if (m_reportsOnly || (m_scratch && inTransaction())) return;
    // In one request, and without waiting for a synchronous standby: a session's own temporary tables
    // need no copy elsewhere, and a standby that is gone must not hold up the connection.
    // The statements of one request run in one transaction of their own; SET LOCAL ends with it.
    QStringList script{QStringLiteral("SET LOCAL synchronous_commit TO local")};
    script << schema::scratchStatements(Dialect::PostgreSQL);
    execScript(script.join(QStringLiteral(";\n")));
    m_scratch = true;
}

void PgConnection::beginTransaction() {
    // Sent with the transaction's first request (one round trip less for a pipelined write).
    m_readTransaction = false;
    m_beginPending = true;
    m_inTransaction = true;
}

void PgConnection::beginReadTransaction() {
    m_readTransaction = true;
    // One snapshot for every statement of a report; writes only to the temporary scratch tables.
    execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    m_inTransaction = true;
}

void PgConnection::commitTransaction() {
    if (!m_inTransaction)
        throw DbError(DbError::Kind::ConnectionLost, 0, QStringLiteral("与数据库服务器的连接已中断，事务未完成"));
    if (m_beginPending) {
        // Nothing was sent: nothing to commit.
        m_beginPending = false;
        m_inTransaction = false;
        return;
    }
    // The transaction's save token and COMMIT in one request; a lost answer is looked up (pipeline).
    pipeline({}, true);
}

void PgConnection::rollbackTransaction() {
    m_inTransaction = false;
    if (m_beginPending) {
        m_beginPending = false;
        return;
    }
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE) return;
    execScript(QStringLiteral("ROLLBACK"));
}

}  // namespace tv
