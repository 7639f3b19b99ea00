#include "store/databasecopy.h"

#include "store/connection.h"
#include "store/pgconnection.h"
#include "store/schema.h"
#include "store/yearpartitions.h"

#include <QStringList>
#include <QVector>
#include <cmath>
#include <limits>
#include <optional>

namespace tv {

namespace {

constexpr int kBatchRows = 5000;

PgConnection* server(Connection& c) { return dynamic_cast<PgConnection*>(&c); }

// The highest id the table's counter has handed out (also of rows deleted since); 0 when none.
qint64 counterValue(Connection& c, const QString& table, const QString& column) {
    if (server(c))
        return c.scalar(QStringLiteral("SELECT pg_sequence_last_value(pg_get_serial_sequence(?, ?)::regclass)"),
                        {table, column})
            .toLongLong();
    return c.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), {table}).toLongLong();
}

// Makes the next id the counter gives value + 1.
void setCounter(Connection& c, const QString& table, const QString& column, qint64 value) {
    if (server(c)) {
        c.query(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), ?, ?)"),
                {table, column, qMax<qint64>(value, 1), value > 0});
        return;
    }
    if (c.exec(QStringLiteral("UPDATE sqlite_sequence SET seq=? WHERE name=?"), {value, table}) == 0 && value > 0)
        c.exec(QStringLiteral("INSERT INTO sqlite_sequence(name, seq) VALUES (?, ?)"), {table, value});
}

void insertRows(Connection& to, const QString& table, const QStringList& cols, const QVector<QVector<QVariant>>& rows) {
    if (rows.isEmpty()) return;
    if (PgConnection* pg = server(to)) return pg->copyRows(table, cols, rows);
    // SQLite binds at most 999 parameters per statement: as many rows per INSERT as fit.
    const int perStatement = qMax(1, 999 / int(cols.size()));
    const QString one = QLatin1Char('(') + QStringList(cols.size(), QStringLiteral("?")).join(',') + QLatin1Char(')');
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, cols.join(','));
    for (qsizetype start = 0; start < rows.size(); start += perStatement) {
        const qsizetype n = qMin<qsizetype>(perStatement, rows.size() - start);
        QVariantList params;
        params.reserve(n * cols.size());
        for (qsizetype r = start; r < start + n; ++r)
            for (const QVariant& v : rows[r]) params << v;
        to.exec(head + QStringList(n, one).join(','), params);
    }
}

QVector<QVector<QVariant>> rowsOf(const RecordSet& rs) {
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        QVector<QVariant> row(rs.columnCount());
        for (int c = 0; c < rs.columnCount(); ++c) row[c] = rs.value(r, c);
        rows.push_back(std::move(row));
    }
    return rows;
}

void copyTable(Connection& from, Connection& to, const QString& table) {
    const QStringList cols = schema::columnList(table);
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(','), table);
    const QString counter = schema::counterColumn(table);
    if (counter.isEmpty()) {
        insertRows(to, table, cols, rowsOf(from.query(select)));
        return;
    }
    // Tables with a counter are read in id order a batch at a time: the lines run to millions.
    const int key = int(cols.indexOf(counter));
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        const RecordSet rs = from.query(select + QStringLiteral(" WHERE %1 > ? ORDER BY %1 LIMIT ?").arg(counter),
                                        {last, kBatchRows});
        if (rs.isEmpty()) break;
        insertRows(to, table, cols, rowsOf(rs));
        last = rs.value(rs.rowCount() - 1, key).toLongLong();
        if (rs.rowCount() < kBatchRows) break;
    }
    const qint64 highest = qMax(counterValue(from, table, counter),
                                to.scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(counter, table)).toLongLong());
    setCounter(to, table, counter, highest);
}

bool same(double a, double b) {
    // Sums of the same values added in another order differ in the last bits only.
    return std::abs(a - b) <= 1e-9 * qMax(1.0, qMax(std::abs(a), std::abs(b)));
}

}  // namespace

DatabaseCopy::Figures DatabaseCopy::figures(Connection& conn) {
    Figures f;
    // A table the source was made without (an earlier layout) counts as empty.
    for (const QString& t : schema::tableNames())
        if (conn.tableExists(t))  // a database made before a table was added lacks it
            f.insert(QStringLiteral("%1 行数").arg(t), conn.scalar(QStringLiteral("SELECT count(*) FROM ") + t).toDouble());
    for (const QString& t : {QStringLiteral("ckv"), QStringLiteral("spye")}) {
        const RecordSet rs = conn.query(
            QStringLiteral("SELECT bj, count(*), sum(count), sum(amount) FROM %1 GROUP BY bj").arg(t));
        for (int r = 0; r < rs.rowCount(); ++r) {
            const QString bj = rs.value(r, 0).toString();
            f.insert(QStringLiteral("%1 类别%2 行数").arg(t, bj), rs.value(r, 1).toDouble());
            f.insert(QStringLiteral("%1 类别%2 数量合计").arg(t, bj), rs.value(r, 2).toDouble());
            f.insert(QStringLiteral("%1 类别%2 金额合计").arg(t, bj), rs.value(r, 3).toDouble());
        }
    }
    return f;
}

void DatabaseCopy::run(Connection& from, Connection& to, const std::function<void(Connection&)>& beforeCheck) {
    // One snapshot of the source: a save by someone else meanwhile is either wholly in or wholly out.
    const bool pgSource = server(from) != nullptr;
    if (pgSource)
        from.execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    std::optional<Transaction> readTx;
    if (!pgSource) readTx.emplace(from);
    try {
        const Figures source = figures(from);
        Transaction tx(to);
        schema::create(to);
        // schema::create writes its own version row; the source's rows replace it.
        to.exec(QStringLiteral("DELETE FROM schema_info"));
        for (const QString& t : schema::tableNames()) {
            if (from.tableExists(t)) copyTable(from, to, t);
            // The calendar comes before the vouchers: on a server their rows go straight into their years.
            if (t == QLatin1String("kjrl")) YearPartitions::ensure(to);
        }
        if (beforeCheck) beforeCheck(to);
        const Figures target = figures(to);
        QStringList keys = source.keys();
        for (const QString& k : target.keys())
            if (!keys.contains(k)) keys << k;
        for (const QString& k : keys) {
            const double a = source.value(k), b = target.value(k);
            if (!same(a, b))
                throw DbError(DbError::Kind::Other, 0,
                              QStringLiteral("复制后核对不符（%1：源 %2，目标 %3），已全部撤销，目标数据库未写入")
                                  .arg(k, QString::number(a, 'f', 4), QString::number(b, 'f', 4)));
        }
        tx.commit();
    } catch (...) {
        if (pgSource) {
            try {
                from.execScript(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        throw;
    }
    if (pgSource) from.execScript(QStringLiteral("COMMIT"));
}

}  // namespace tv
