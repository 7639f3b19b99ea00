// The vouchers on a server partitioned by accounting year: a new database has one partition per
// calendar year and a default one, a saved voucher lands in its year's partition, a year the calendar
// gains gets its partitions (with the rows the default partition held of it), and a server database made
// before the partitions is converted by --partition-database keeping every row, counter, index, trigger
// and privilege. On the file nothing of this exists and nothing changes.
#include "fixtures/isolatedsettings.h"
#include "fixtures/pgtestdb.h"
#include "fixtures/scriptrun.h"
#include "voucherfixture.h"
#include "core/session/serverdatabase.h"
#include "core/stock/ledgercheck.h"
#include "core/terms/codestructure.h"
#include "store/databasebuilder.h"
#include "store/databasecopy.h"
#include "store/dberror.h"
#include "store/schema.h"
#include "store/yearpartitions.h"

#include <QUuid>
#include <QScopeGuard>
#include <cmath>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

QList<int> yearsFrom(int first, int last) {
    QList<int> out;
    for (int y = first; y <= last; ++y) out << y;
    return out;
}

// The partitions of a table as the server lists them (pg_inherits), by name.
QStringList partitionsOf(Connection& c, const QString& table) {
    const RecordSet rs = c.query(QStringLiteral("SELECT k.relname FROM pg_inherits i JOIN pg_class k ON k.oid=i.inhrelid "
                                                "JOIN pg_class p ON p.oid=i.inhparent WHERE p.relname=? ORDER BY 1"),
                                 {table});
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.value(r, 0).toString();
    return out;
}

// The partition each row of a voucher lies in ("ckv_y2026"), one entry per row.
QStringList whereRowsLie(Connection& c, const QString& table, int year, const QString& month, int number) {
    const RecordSet rs = c.query(
        QStringLiteral("SELECT tableoid::regclass::text FROM %1 WHERE year=? AND month=? AND dj_id=? ORDER BY id").arg(table),
        {year, month, number});
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.value(r, 0).toString();
    return out;
}

// A stock-in voucher of two lines into store 0201, saved as the window saves it.
VoucherStore::SaveResult saveStockIn(Session& s) {
    VoucherStore store(s, VoucherKind::stockIn());
    VoucherHeader h = newHeader(s, QStringLiteral("0101"), QStringLiteral("0101"));
    return store.save(h,
                      {line(QStringLiteral("0101001"), QStringLiteral("0201"), 10, 25, 250),
                       line(QStringLiteral("0101002"), QStringLiteral("0201"), 4, 2.5, 10)},
                      VoucherStore::SaveMode::New);
}

// The same row counts and sums (sums of the same values added in another order differ in the last bits).
bool sameFigures(const DatabaseCopy::Figures& a, const DatabaseCopy::Figures& b) {
    if (a.keys() != b.keys()) return false;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (std::abs(it.value() - b.value(it.key())) > 1e-6 * qMax(1.0, std::abs(it.value()))) {
            qWarning() << it.key() << it.value() << b.value(it.key());
            return false;
        }
    return true;
}

// A server database of its own with the layout as it was made before the partitions, the delivered rows
// and the sample data; dropped at the end.
struct UnpartitionedServerDb {
    QString conninfo = PgConnection::withDatabase(pgServer(), "tv_unpart_" + QUuid::createUuid().toString(QUuid::Id128).left(12));
    UnpartitionedServerDb(const QDate& today) {
        PgConnection::createDatabase(conninfo);
        auto conn = PgConnection::open(conninfo);
        Transaction tx(*conn);
        for (const QString& st : schema::unpartitionedStatements(Dialect::PostgreSQL)) conn->execScript(st);
        conn->exec("INSERT INTO schema_info(version) VALUES (?)", {schema::kVersion});
        DatabaseBuilder::writeMetadata(*conn, "system", today);
        DatabaseBuilder::addDemoData(*conn, today);
        tx.commit();
    }
    ~UnpartitionedServerDb() {
        try {
            PgConnection::dropDatabase(conninfo);
        } catch (...) {
        }
    }
};

// A logged-in session on a server database (as the program opens it), its clock at `now`.
std::unique_ptr<Session> openSession(const QString& conninfo, const QDateTime& now) {
    auto s = std::make_unique<Session>();
    s->setConnection(ServerDatabase::open(conninfo));
    s->db_server = conninfo;
    s->setClock([now] { return now; });
    s->loadCodeStructure();
    s->load_system_parameters();
    s->current_operator = QStringLiteral("system");
    s->openLookups();
    return s;
}

}  // namespace

class TestYearPartitions : public QObject {
    Q_OBJECT
    IsolatedSettings m_settings;
    ScriptRunner m_program{TALLYVANE_BIN};

private slots:
    void init() { m_settings.clear(); }

    // A new database: on the server both voucher tables are partitioned, one partition per calendar year
    // (two years back, three ahead) and a default one; a voucher saved today lies in this year's
    // partitions, header and lines. The file keeps its plain tables, and nothing here touches it.
    void newDatabaseHasTheCalendarYears() {
        VoucherDb v;
        Connection& c = v.conn();
        const VoucherStore::SaveResult saved = saveStockIn(v.db.session());
        QVERIFY(saved.ok());
        if (!onServer()) {
            // The file's tables stay as they were.
            QVERIFY(!YearPartitions::isPartitioned(c));
            QVERIFY(YearPartitions::ensure(c).isEmpty());
            QVERIFY_THROWS_EXCEPTION(DbError, YearPartitions::convert(c));
            QCOMPARE(c.scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE 'ckv_y%' OR name LIKE 'code_y%'").toInt(), 0);
            QCOMPARE(v.count("SELECT count(*) FROM ckv WHERE dj_id=? AND year=2026", {saved.dj_id}), 2);
            return;
        }
        QCOMPARE(c.scalar("SELECT string_agg(c.relname, ',' ORDER BY c.relname) FROM pg_partitioned_table p JOIN pg_class c "
                          "ON c.oid=p.partrelid")
                     .toString(),
                 QStringLiteral("ckv,code"));
        for (const QString& table : schema::yearTables()) {
            QCOMPARE(YearPartitions::years(c, table), yearsFrom(2024, 2029));
            QVERIFY(partitionsOf(c, table).contains(table + "_default"));
        }
        QCOMPARE(whereRowsLie(c, "code", 2026, "12", saved.dj_id), QStringList{"code_y2026"});
        QCOMPARE(whereRowsLie(c, "ckv", 2026, "12", saved.dj_id), (QStringList{"ckv_y2026", "ckv_y2026"}));
        // Nothing there is to be made again.
        QVERIFY(YearPartitions::ensure(c).isEmpty());
    }

    // A year the calendar did not have: its rows wait in the default partition, and when the calendar
    // window's store adds the year its partitions are made and the rows move into them, written nowhere
    // twice, not logged as changes to a checked period, and the next save of that year goes there too.
    void newCalendarYearTakesItsRowsFromTheDefault() {
        VoucherDb v;
        Connection& c = v.conn();
        Session& s = v.db.session();
        // Rows are written into checked periods here on purpose.
        v.db.expectLedgerFindings();
        // The calendar as it stood before its last year was added (2024–2028), with the periods up to
        // November 2026 closed and checked.
        c.exec("DELETE FROM kjrl WHERE year=2029");
        if (onServer()) c.execScript("DROP TABLE ckv_y2029; DROP TABLE code_y2029");
        QVERIFY(saveStockIn(s).ok());
        closePeriodsThrough(c, QDate(2026, 11, 30));
        // A voucher of 2029 written from outside (another system's data), dated in a checked period: its
        // rows are logged as written there, and their move into their partition must not be logged again.
        c.exec("INSERT INTO code(dj_id, wlcode, bmcode, bj, rc, mark_c, year, month) VALUES "
               "(1, '0101', '0101', '1', '2026-06-05', 'system', 2029, '1')");
        c.exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, spdw, count, price, amount, bj, vals) VALUES "
               "(1, '2026-06-05', 2029, '1', '0101001', '0201', '包', 3, 25, 75, '1', 1)");
        const QVariantList ids{c.scalar("SELECT id FROM code WHERE year=2029"), c.scalar("SELECT id FROM ckv WHERE year=2029")};
        if (onServer()) {
            QCOMPARE(whereRowsLie(c, "ckv", 2029, "1", 1), QStringList{"ckv_default"});
            QCOMPARE(whereRowsLie(c, "code", 2029, "1", 1), QStringList{"code_default"});
        }
        const int changesBefore = v.count("SELECT count(*) FROM ledger_seal_change");
        QCOMPARE(changesBefore, 2);

        QVERIFY(!AccountingCalendar::save(c, AccountingCalendar::nextYear(AccountingCalendar::load(c), s.today())));
        QCOMPARE(v.count("SELECT count(*) FROM kjrl WHERE year=2029"), 12);
        QCOMPARE(v.count("SELECT count(*) FROM ledger_seal_change"), changesBefore);
        const QVariantList after{c.scalar("SELECT id FROM code WHERE year=2029"), c.scalar("SELECT id FROM ckv WHERE year=2029")};
        QCOMPARE(after, ids);
        if (!onServer()) return;
        QCOMPARE(YearPartitions::years(c, "ckv"), yearsFrom(2024, 2029));
        QCOMPARE(YearPartitions::years(c, "code"), yearsFrom(2024, 2029));
        QCOMPARE(whereRowsLie(c, "ckv", 2029, "1", 1), QStringList{"ckv_y2029"});
        QCOMPARE(whereRowsLie(c, "code", 2029, "1", 1), QStringList{"code_y2029"});
        QCOMPARE(v.count("SELECT count(*) FROM ckv_default") + v.count("SELECT count(*) FROM code_default"), 0);
        // The moved partition has the layout's indexes and its seal trigger.
        QVERIFY(c.scalar("SELECT count(*) FROM pg_indexes WHERE tablename='ckv_y2029'").toInt() >=
                c.scalar("SELECT count(*) FROM pg_indexes WHERE tablename='ckv_y2026'").toInt());
        QCOMPARE(c.scalar("SELECT count(*) FROM pg_trigger t JOIN pg_class k ON k.oid=t.tgrelid WHERE k.relname='ckv_y2029' "
                          "AND t.tgname='ledger_seal_ckv' AND t.tgenabled<>'D'")
                     .toInt(),
                 1);
        QCOMPARE(c.scalar("SELECT count(*) FROM pg_trigger t JOIN pg_class k ON k.oid=t.tgrelid WHERE k.relname='ckv_default' "
                          "AND t.tgname='ledger_seal_ckv' AND t.tgenabled<>'D'")
                     .toInt(),
                 1);
        // Every write to a checked period is logged under the table's own name, not its partition's.
        c.exec("UPDATE ckv SET rc='2026-11-20' WHERE year=2026 AND month='12'");
        c.exec("UPDATE code SET rc='2026-11-20' WHERE year=2026 AND month='12'");
        QCOMPARE(c.scalar("SELECT string_agg(DISTINCT tbl, ',' ORDER BY tbl) FROM ledger_seal_change").toString(),
                 QStringLiteral("ckv,code"));
    }

    // The conversion of a server database made before the partitions, as the operator runs it: every row
    // and sum as before, the counters going on past the highest id they gave (also of rows deleted since),
    // the layout's indexes, views, triggers and another role's privileges there; the ledger check finds
    // nothing; the next voucher saves into its year with the next number; a second run is refused and
    // changes nothing. On the file the command is refused.
    void conversionKeepsEverything() {
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
        if (!onServer()) {
            TestDb db(now, true);
            const ScriptRun r = m_program.run({"--partition-database", db.file(), "--user", "system"}, "system");
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QStringLiteral("数据文件不分区")), qPrintable(r.err));
            return;
        }
        UnpartitionedServerDb old(now.date());
        const QString reader = "tv_reader_" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        DatabaseCopy::Figures before;
        qint64 lastLine = 0;
        {
            auto c = PgConnection::open(old.conninfo);
            QVERIFY(!YearPartitions::isPartitioned(*c));
            // The last line goes: the counter has given its id, the table no longer holds it.
            lastLine = c->scalar("SELECT max(id) FROM ckv").toLongLong();
            QVERIFY(lastLine > 0);
            c->exec("DELETE FROM ckv WHERE id=?", {lastLine});
            c->execScript(QStringLiteral("CREATE ROLE %1 NOLOGIN; GRANT SELECT ON ckv, ckvview TO %1; GRANT INSERT ON code TO %1").arg(reader));
            before = DatabaseCopy::figures(*c);
        }
        const auto dropRole = qScopeGuard([&] {
            try {
                auto c = PgConnection::open(pgServer());
                c->execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(reader));
            } catch (...) {
            }
        });

        const ScriptRun r = m_program.run({"--partition-database", old.conninfo, "--user", "system"}, "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("已按会计年度分区")), qPrintable(r.out));

        auto s = openSession(old.conninfo, now);
        Connection& c = s->db_conn();
        QVERIFY(YearPartitions::isPartitioned(c));
        QCOMPARE(YearPartitions::years(c, "ckv"), yearsFrom(2024, 2029));
        QCOMPARE(YearPartitions::years(c, "code"), yearsFrom(2024, 2029));
        DatabaseCopy::Figures after = DatabaseCopy::figures(c);
        // The command's login is in the operator log and its commit left a save token; everything else is
        // as it was.
        QVERIFY(after.take("czyrz 行数") > before.take("czyrz 行数"));
        QVERIFY(after.take("save_token 行数") > before.take("save_token 行数"));
        QVERIFY(sameFigures(after, before));
        QVERIFY(c.scalar("SELECT count(*) FROM ckv_y2026").toInt() > 0);
        for (const QString& st : schema::indexStatements(Dialect::PostgreSQL)) {
            const QString name = st.section(" ON ", 0, 0).section(' ', -1);
            QVERIFY2(c.scalar("SELECT count(*) FROM pg_indexes WHERE indexname=?", {name}).toInt() == 1, qPrintable(name));
        }
        QCOMPARE(schema::presentSealTriggers(c), schema::sealTriggerNames(Dialect::PostgreSQL));
        for (const auto& [table, privilege] : {std::pair{"ckv", "SELECT"}, {"ckvview", "SELECT"}, {"code", "INSERT"}})
            QVERIFY2(c.scalar("SELECT has_table_privilege(?, ?, ?)", {reader, table, privilege}).toBool(), table);
        QVERIFY(!c.scalar("SELECT has_table_privilege(?, 'ckv', 'DELETE')", {reader}).toBool());
        QCOMPARE(LedgerCheck::run(*s, now.date()).size(), 0);

        // The next voucher: the next number of the period, lines past the deleted one's id, in 2026's partitions.
        const int expected = c.scalar("SELECT coalesce(max(dj_id), 0) + 1 FROM code WHERE year=2026 AND month='12'").toInt();
        const VoucherStore::SaveResult saved = saveStockIn(*s);
        QVERIFY(saved.ok());
        QCOMPARE(saved.dj_id, expected);
        QVERIFY(c.scalar("SELECT min(id) FROM ckv WHERE year=2026 AND dj_id=? AND bj='1' AND month='12'", {saved.dj_id}).toLongLong() > lastLine);
        QCOMPARE(whereRowsLie(c, "ckv", 2026, "12", saved.dj_id), QStringList(2, QStringLiteral("ckv_y2026")));
        QCOMPARE(LedgerCheck::run(*s, now.date()).size(), 0);

        const DatabaseCopy::Figures converted = DatabaseCopy::figures(c);
        const ScriptRun again = m_program.run({"--partition-database", old.conninfo, "--user", "system"}, "system");
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains(QStringLiteral("服务器上的数据库已经按会计年度分区，未改动")), qPrintable(again.err));
        QVERIFY(sameFigures(DatabaseCopy::figures(c), converted));
    }
};

QTEST_MAIN(TestYearPartitions)
#include "test_yearpartitions.moc"
