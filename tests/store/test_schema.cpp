/*
 * Checks the store layer's schema against a fresh encrypted test database from test::TestDb. It
 * covers the shipped tables and seed rows, the column names the windows read, column defaults and
 * uniqueness rules, and how keys, encryption and transaction scope behave. It also checks that
 * schema::ensureIndexes brings an older file up to date when opened for writing and leaves a
 * read-only one untouched. Each slot builds its own TestDb, so no state carries from one test to
 * the next.
 */
#include "fixtures/testdb.h"
#include "store/connection.h"
#include "store/schema.h"

#include <QProcess>
#include <QtTest>

using namespace tv;

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    // Checks that each name in schema::requiredTables exists and that the seed rows come in the
    // exact counts expected, so a change to the delivered seed data shows up here.
    void deliveredDatabaseHoldsEveryTable() {
        test::TestDb db;
        for (const QString& t : schema::requiredTables()) QVERIFY2(db.conn().tableExists(t), qPrintable(t));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM dh_codedict WHERE table_code='code' AND can_show='1'").toInt(), 12);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM dh_codedict WHERE table_code='ckv' AND can_show='1'").toInt(), 7);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM ztinfo").toInt(), 1);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM stcs WHERE lx='st'").toInt(), 10);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czy WHERE name='system'").toInt(), 29);
        // Exactly one kjrl row may span the checked day; two overlapping ranges would give 2, and
        // a gap would give 0.
        QVERIFY(db.conn().scalar("SELECT count(*) FROM kjrl WHERE ksrc<=? AND jsrc>=?", {QDate(2026, 12, 13), QDate(2026, 12, 13)}).toInt() == 1);
    }

    // Every table and stored view carries the columns the windows name, spelled as they name them.
    void everyColumnIsThere_data() {
        // Each data row pairs a table or view with a space-separated list of column names, split
        // one at a time in everyColumnIsThere.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");
        QTest::newRow("ztinfo") << "ztinfo"
                                << "gys_cd gys_1 gys_2 gys_3 ly_cd ly_1 ly_2 ly_3 spkm_cd spkm_1 spkm_2 spkm_3 "
                                   "spkm_4 spkm_5 spkm_6";
        QTest::newRow("kjrl") << "kjrl" << "year ye ksrc jsrc bj";
        QTest::newRow("bmzd") << "bmzd" << "bmcode name cg bmsm fzr dh point_h zzbj used_tag";
        QTest::newRow("wlzd") << "wlzd" << "wlcode name lsr dh cz yddh ch dz frdb zh sh point_h zzbj used_tag";
        QTest::newRow("spzd") << "spzd"
                              << "headcode name spjm spdw sp_max sp_mix spgg spcd spbzqx spsj spdj bm_name point_h "
                                 "zzbj used_tag sptm";
        QTest::newRow("spye") << "spye" << "id headcode ckcode month bj count price amount";
        QTest::newRow("code") << "code" << "id dj_id voucher_n wlcode bmcode rc mark_c check keep_acc bj year month";
        QTest::newRow("ckv") << "ckv"
                             << "id dj_id rc year month headcode ckcode spdw count price amount abs bj vals";
        QTest::newRow("czyzd") << "czyzd" << "czy_no czy_name czy_pass sys_tag";
        QTest::newRow("czy") << "czy" << "name czy_id nr";
        QTest::newRow("czyrz") << "czyrz" << "tag czyname czyxm init_time last_time";
        QTest::newRow("stcs") << "stcs" << "id sm valuenr lx xh ToolTipText";
        QTest::newRow("dh_codedict") << "dh_codedict"
                                     << "table_code can_show xh colm_code colm_name colm_type colm_cd nullbj "
                                        "CHECK_value";
        // View columns are listed as the view exposes them, table prefix included, so "spzd.name"
        // must appear literally in the result's column list.
        QTest::newRow("ckvview") << "ckvview"
                                 << "rc dj_id voucher_n spzd.name wlzd.name bmzd_1.name bmzd.name count price "
                                    "amount vals mark_c check keep_acc wlcode bmcode ckcode headcode";
        QTest::newRow("ckvbstbview") << "ckvbstbview"
                                     << "rc dj_id voucher_n spzd.name bmzd.name count price amount vals mark_c "
                                        "check keep_acc ckcode headcode code.bj ckv.bj";
        QTest::newRow("spyeview") << "spyeview" << "id headcode name ckcode count price amount";
        QTest::newRow("djdy") << "djdy" << "dj_id headcode spdw count price amount";
        QTest::newRow("hz") << "hz" << "ckcode headcode count price amount";
        QTest::newRow("sfjctemp") << "sfjctemp" << "headcode jysl jyje rksl rkje cksl ckje";
        // The last row's column names are non-ASCII, so the comparison also covers how those names
        // survive the round trip through the connection.
        QTest::newRow("sfjctemp1") << "sfjctemp1"
                                   << "headcode 上期数量 上期金额 入库数量 入库金额 出库数量 出库金额 结存数量 结存金额";
    }
    void everyColumnIsThere() {
        QFETCH(QString, table);
        QFETCH(QString, columns);
        test::TestDb db;
        // The scratch tables such as sfjctemp are created here before the query below reads them.
        schema::ensureScratchTables(db.conn());
        // "WHERE 0" returns no rows but still reports the full column list; the name is
        // double-quoted so it is used exactly as given.
        const QStringList have = db.conn().query("SELECT * FROM \"" + table + "\" WHERE 0").columns();
        for (const QString& c : columns.split(' '))
            QVERIFY2(have.contains(c), qPrintable(table + "." + c + " missing; has " + have.join(',')));
    }

    // Requires code's columns to mirror the dh_codedict rows for table 'code' in xh order,
    // compared case-insensitively.
    void codeColumnsFollowTheHeaderDictionary() {
        test::TestDb db;
        RecordSet code = db.conn().query("SELECT * FROM code WHERE 0");
        RecordSet dict = db.conn().query("SELECT colm_code FROM dh_codedict WHERE table_code='code' ORDER BY xh");
        // id first, then the dictionary's columns, then the save token.
        QCOMPARE(code.columnCount(), dict.rowCount() + 2);
        QCOMPARE(code.columns().last(), QString("save_token"));
        for (int i = 0; i < dict.rowCount(); ++i)
            QCOMPARE(code.columns().at(i + 1).toLower(), dict.value(i, 0).toString().toLower());
    }

    // Inserts rows that leave columns out and checks what the defaults put there.
    void defaultsFillKindSignAndLogTime() {
        test::TestDb db;
        db.expectLedgerFindings();  // rows of the store layer's own, no ledger
        db.conn().exec("INSERT INTO ckv(dj_id, year, month, headcode, count) VALUES (1, 2026, '12', 'x', 2)");
        RecordSet rs = db.conn().query("SELECT bj, vals FROM ckv");
        // The ckv insert gave neither bj nor vals, so '1' and 1 come from the column defaults.
        QCOMPARE(rs.value(0, "bj").toString(), QString("1"));
        QCOMPARE(rs.value(0, "vals").toInt(), 1);
        db.conn().exec("INSERT INTO czyrz(czyname, czyxm) VALUES ('a', 'b')");
        rs = db.conn().query("SELECT init_time, last_time FROM czyrz");
        // init_time must be stored as text in this exact format, or fromString returns an invalid
        // time and the 60-second check fails.
        const QDateTime t = QDateTime::fromString(rs.value(0, 0).toString(), "yyyy-MM-dd HH:mm:ss");
        QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTime())) < 60);
        // last_time has no default and stays NULL until something sets it.
        QVERIFY(rs.value(0, 1).isNull());
        schema::ensureScratchTables(db.conn());
        db.conn().exec("INSERT INTO sfjctemp(headcode, rksl, rkje) VALUES ('x', 1, 2)");
        // Only rksl and rkje were given; the other four figures must default to 0 for their sum to
        // be 0.0.
        QCOMPARE(db.conn().scalar("SELECT sum(jysl)+sum(jyje)+sum(cksl)+sum(ckje) FROM sfjctemp").toDouble(), 0.0);
    }

    // Binds a name with both kinds of quote as a parameter and reads it back by the same value, so
    // no quote may be doubled or stripped on the way.
    void quotesAreStoredAsTyped() {
        test::TestDb db;
        db.expectLedgerFindings();  // rows of the store layer's own, no ledger
        db.conn().exec("INSERT INTO bmzd(bmcode, name) VALUES (?, ?)", {"9", "O'Brien's \"store\""});
        QCOMPARE(db.conn().scalar("SELECT name FROM bmzd WHERE name=?", {"O'Brien's \"store\""}).toString(),
                 QString("O'Brien's \"store\""));
    }

    // The first two rows share dj_id 1 but differ in month, so both are accepted.
    void voucherNumbersAreUniquePerPeriod() {
        test::TestDb db;
        db.expectLedgerFindings();  // rows of the store layer's own, no ledger
        db.conn().exec("INSERT INTO code(dj_id, year, month) VALUES (1, 2026, '12')");
        db.conn().exec("INSERT INTO code(dj_id, year, month, bj) VALUES (1, 2026, '11', '2')");
        // This row repeats dj_id, year and month of the first row with yet another bj and must be
        // rejected with DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, db.conn().exec("INSERT INTO code(dj_id, year, month, bj) VALUES (1, 2026, '12', '5')"));
    }

    // Opening with a key other than "906" must fail with a message holding the given text, not
    // return a connection.
    void wrongKeyAndMissingFileAreReported() {
        test::TestDb db;
        try {
            Connection::open(db.file(), "907");
            QFAIL("a wrong key opened the file");
        } catch (const DbError& e) {
            QVERIFY(e.message().contains("口令错误"));
        }
        // A path that does not exist must raise DbError too, not create an empty database.
        QVERIFY_THROWS_EXCEPTION(DbError, Connection::open(db.dir() + "/none.db", "906"));
    }

    void fileIsEncrypted() {
        test::TestDb db;
        QFile f(db.file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A plain SQLite file starts with this header; the encrypted file must not.
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
        // The external check runs only when an sqlcipher executable is on the PATH, so the test
        // still passes without it.
        if (!QStandardPaths::findExecutable("sqlcipher").isEmpty()) {
            QProcess p;
            p.start("sqlcipher", {db.file()});
            p.write("PRAGMA key='906';\nSELECT count(*) FROM czyzd;\n");
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished());
            // Only the last output line is compared, because anything the tool prints earlier
            // comes before the count, which must be 1 operator row.
            QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n').last(), QString("1"));
        }
    }

    void transactionRollsBackOnScopeExit() {
        test::TestDb db;
        {
            // The transaction is never committed, so leaving the block must undo the insert.
            Transaction tx(db.conn());
            db.conn().exec("INSERT INTO bmzd(bmcode, name) VALUES ('77', 'x')");
        }
        // The count is 0 only because a fresh TestDb has no bmzd rows.
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM bmzd").toInt(), 0);
    }

    // A database made before a table or an index was added gets it when it is opened, loses the index that
    // one replaced, and a database opened for reading only is left as it is.
    void missingIndexesAreCreatedAtOpening() {
        test::TestDb db;
        auto indexes = [](Connection& c) {
            QStringList names;
            // "sql IS NOT NULL" keeps only explicitly created indexes and drops the automatic ones
            // SQLite makes for keys, so lists from different files compare equal.
            const RecordSet rs = c.query("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name");
            for (int r = 0; r < rs.rowCount(); ++r) names << rs.value(r, 0).toString();
            return names;
        };
        const QStringList delivered = indexes(db.conn());
        QVERIFY(delivered.contains("code_hand_number") && delivered.contains("ckv_kind_order"));
        // Drops indexes, tables and a trigger to mimic an older file, and adds ckv_kind_date,
        // which the next opening must remove.
        db.conn().execScript("DROP INDEX code_hand_number; DROP INDEX ckv_kind_order; DROP TABLE qmjc; DROP TABLE save_token; DROP TABLE qcjc; "
                             "DROP TABLE stocktake_line; DROP TABLE stocktake; CREATE INDEX ckv_kind_date ON ckv(bj, rc); "
                             "DROP TRIGGER ledger_seal_ckv_delete; DROP TABLE ledger_seal_change; DROP TABLE ledger_seal_finding; "
                             "DROP TABLE ledger_seal; DROP TABLE ledger_seal_count; DROP INDEX code_date; DROP INDEX code_kind_date");
        {
            Connection::Options readOnly;
            readOnly.readOnly = true;
            auto c = Connection::open(db.file(), "906", readOnly);
            // A read-only connection must create nothing and report an empty list; the next check
            // confirms the file was not changed.
            QCOMPARE(schema::ensureIndexes(*c), QStringList());
        }
        QVERIFY(!indexes(db.conn()).contains("code_hand_number"));
        auto c = Connection::open(db.file(), "906");
        // The list names each created table, index and trigger in the order they were made, and
        // that order is compared exactly.
        QCOMPARE(schema::ensureIndexes(*c), QStringList({"qmjc", "save_token", "qcjc", "stocktake", "stocktake_line", "ledger_seal",
                                                          "ledger_seal_finding", "ledger_seal_change", "ledger_seal_count",
                                                          "code_hand_number", "ckv_kind_order", "qmjc_figures", "code_date",
                                                          "code_kind_date", "stocktake_open",
                                                          "ledger_seal_ckv_delete"}));
        QCOMPARE(schema::presentSealTriggers(*c).size(), schema::sealTriggerNames(Dialect::SQLite).size());
        QVERIFY(c->tableExists("stocktake_line"));
        QVERIFY(c->tableExists("qmjc"));
        QVERIFY(c->tableExists("ledger_seal_count"));
        // The list matching the delivered one shows that ckv_kind_date was removed and nothing was
        // left out.
        QCOMPARE(indexes(*c), delivered);
        // A second call finds nothing to do, so repeated openings change nothing.
        QCOMPARE(schema::ensureIndexes(*c), QStringList());
        // The voucher window's Find by hand number reads it.
        const RecordSet plan = c->query("EXPLAIN QUERY PLAN SELECT id FROM code WHERE bj=? AND voucher_n=? "
                                        "ORDER BY year, CAST(month AS INTEGER), dj_id LIMIT 1", {"1", 7});
        // The last column of an EXPLAIN QUERY PLAN row holds the step's text, which must name the
        // index used.
        QVERIFY2(plan.value(0, plan.columnCount() - 1).toString().contains("code_hand_number"),
                 qPrintable(plan.value(0, plan.columnCount() - 1).toString()));
        // The voucher window's header list comes in its order from an index, without a sort.
        const RecordSet list = c->query("EXPLAIN QUERY PLAN SELECT * FROM code WHERE bj=? ORDER BY year, length(month), "
                                        "month, dj_id", {"1"});
        QString steps;
        for (int r = 0; r < list.rowCount(); ++r) steps += list.value(r, list.columnCount() - 1).toString() + '\n';
        // "TEMP B-TREE" in any step means SQLite sorts separately, so it must be absent.
        QVERIFY2(steps.contains("code_kind_order") && !steps.contains("TEMP B-TREE"), qPrintable(steps));
    }

    // A goods table made before barcodes gets the column and its unique index when the file is opened,
    // keeping its entries; two items cannot share a barcode afterwards, items without one can.
    void goodsOfAnEarlierLayoutGetTheBarcodeColumn() {
        test::TestDb db;
        // Rebuilds spzd without sptm while keeping its rows, giving the layout of an older file.
        db.conn().execScript(
            "ALTER TABLE spzd RENAME TO spzd_old; "
            "CREATE TABLE spzd (headcode TEXT PRIMARY KEY, name TEXT, spjm TEXT, spdw TEXT, sp_max REAL, sp_mix REAL, "
            "spgg TEXT, spcd TEXT, spbzqx REAL, spsj REAL, spdj REAL, bm_name TEXT, point_h INTEGER, "
            "zzbj INTEGER NOT NULL DEFAULT 0, used_tag INTEGER NOT NULL DEFAULT 0); "
            "INSERT INTO spzd SELECT headcode, name, spjm, spdw, sp_max, sp_mix, spgg, spcd, spbzqx, spsj, spdj, bm_name, "
            "point_h, zzbj, used_tag FROM spzd_old; DROP TABLE spzd_old");
        db.conn().exec("INSERT INTO spzd(headcode, name, zzbj, point_h) VALUES ('01', 'a', 1, 1), ('02', 'b', 1, 1), ('03', 'c', 1, 1)");
        auto c = Connection::open(db.file(), "906");
        const QStringList made = schema::ensureIndexes(*c);
        // ensureIndexes reports the added column as "table.column" next to the new index name.
        QVERIFY2(made.contains("spzd.sptm") && made.contains("spzd_sptm"), qPrintable(made.join(',')));
        QCOMPARE(c->scalar("SELECT count(*) FROM spzd").toInt(), 3);
        c->exec("UPDATE spzd SET sptm='6901234567892' WHERE headcode='01'");
        // The second item may not take a barcode already used by the first.
        QVERIFY_THROWS_EXCEPTION(DbError, c->exec("UPDATE spzd SET sptm='6901234567892' WHERE headcode='02'"));
        // Items 02 and 03 both keep NULL, so rows without a barcode do not conflict under the
        // unique index.
        QCOMPARE(c->scalar("SELECT count(*) FROM spzd WHERE sptm IS NULL").toInt(), 2);
        QCOMPARE(schema::ensureIndexes(*c), QStringList());
    }

    void demoDataHasEveryKind() {
        // This TestDb is built from a fixed date-time and a true flag, and the checks below rely
        // on it holding sample rows.
        test::TestDb db(QDateTime(QDate(2026, 12, 13), QTime(9, 0)), true);
        for (const char* k : {"1", "2", "5", "6"})
            QVERIFY(db.conn().scalar("SELECT count(*) FROM code WHERE bj=?", {QString(k)}).toInt() > 0);
        QVERIFY(db.conn().scalar("SELECT count(*) FROM spzd WHERE zzbj=1").toInt() >= 45);
        // every transfer +1 row has exactly one partner
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv a WHERE bj='5' AND vals=1 AND "
                                  "(SELECT count(*) FROM ckv b WHERE b.pair_id=a.id AND b.vals=-1)<>1").toInt(), 0);
        // Each view must return rows, so its joins match the sample data.
        QVERIFY(db.conn().scalar("SELECT count(*) FROM ckvview").toInt() > 0);
        QVERIFY(db.conn().scalar("SELECT count(*) FROM ckvbstbview").toInt() > 0);
        QVERIFY(db.conn().scalar("SELECT count(*) FROM spyeview").toInt() > 0);
    }
};

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
