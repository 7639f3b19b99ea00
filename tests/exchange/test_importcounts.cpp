// Counted quantities from a file: the import's preview and refusals, the count they go into, and
// `tallyvane --import counts FILE --department STORE --complete`.
#include "core/stock/stockbalance.h"
#include "core/stock/stocktake.h"
#include "exchange/exporttable.h"
#include "exchange/importer.h"
#include "fixtures/isolatedsettings.h"
#include "fixtures/scriptrun.h"
#include "fixtures/testdb.h"
#include "sheetfile.h"
#include "store/connection.h"

#include <QTemporaryDir>
#include <cmath>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

exchange::ImportPlan checkCounts(Session& s, const QByteArray& csv, const QString& store) {
    const exchange::SheetRows rows = readBytes(csv);
    exchange::ImportOptions o;
    o.defaultStore = store;
    exchange::Importer importer(s, exchange::importKind("counts"), o);
    return importer.check(rows, exchange::mapHeadings(exchange::importKind("counts"), rows));
}

std::optional<Refusal> writeCounts(Session& s, const exchange::ImportPlan& plan, const QString& store) {
    exchange::ImportOptions o;
    o.defaultStore = store;
    return exchange::Importer(s, exchange::importKind("counts"), o).write(plan, true);
}

// What store 0201 of the demo data holds on a date, by goods code (unposted vouchers counted), to four
// decimals; items that hold nothing left out.
QMap<QString, double> holds(Connection& c, const QDate& date) {
    QMap<QString, double> out;
    const StockBalance::Result r = StockBalance::compute(c, "0201", date, true, true);
    for (int i = 0; i < r.rows.rowCount(); ++i) {
        const double n = std::round(r.rows.value(i, QStringLiteral("结存数量")).toDouble() * 10000.0) / 10000.0;
        if (n != 0) out.insert(r.rows.value(i, QStringLiteral("headcode")).toString(), n);
    }
    return out;
}

}  // namespace

class TestImportCounts : public QObject {
    Q_OBJECT
    IsolatedSettings m_settings;
    ScriptRunner m_program{TALLYVANE_BIN};

private slots:
    void previewRefusesAndWritesIntoTheCount();
    void commandLineImportsAndCompletes();
    void exportedSheetFilledInGoesBack();
};

void TestImportCounts::previewRefusesAndWritesIntoTheCount() {
    TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
    Session& s = db.session();
    const QMap<QString, double> before = holds(db.conn(), s.today());
    QVERIFY(before.size() >= 2);
    const QString a = before.firstKey(), b = std::next(before.begin()).key();
    // No store, or one that holds no stock: nothing is read.
    QCOMPARE(checkCounts(s, "商品编码,实盘数量\n" + a.toUtf8() + ",1\n", QString()).failure.value_or(Refusal{}).text,
             QStringLiteral("请指定盘点的仓库（--department 仓库编码）！"));
    QVERIFY(checkCounts(s, "商品编码,实盘数量\n" + a.toUtf8() + ",1\n", "0101").failure.value_or(Refusal{}).text.contains(QStringLiteral("不能盘点")));

    const QByteArray csv = "商品编码,商品名称,实盘数量\n" + a.toUtf8() + ",,3\n" + b.toUtf8() + ",,2\n" + a.toUtf8() +
                           ",,4\n9999999,,1\n" + b.toUtf8() + "x,,1\n,,\n";
    exchange::ImportPlan plan = checkCounts(s, csv, "0201");
    QCOMPARE(plan.rows.size(), 5);  // the empty line holds nothing
    QCOMPARE(plan.count(exchange::Fate::Add), 2);
    QCOMPARE(plan.count(exchange::Fate::Refuse), 3);
    const QStringList errors = plan.errorLines();
    QVERIFY2(errors.join('\n').contains(QStringLiteral("与第 2 行重复")), qPrintable(errors.join('\n')));
    QVERIFY2(errors.join('\n').contains(QStringLiteral("第 5 行 商品编码：“9999999”")), qPrintable(errors.join('\n')));
    // A file with refused rows writes nothing unless its good rows alone are asked for.
    QVERIFY(exchange::Importer(s, exchange::importKind("counts"), {false, "0201"}).write(plan, false));
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM stocktake").toInt(), 0);
    QVERIFY(!writeCounts(s, plan, "0201"));

    // The store's count was started and holds the file's quantities.
    Stocktake st(s);
    const qint64 id = st.openCountOf("0201");
    QVERIFY(id > 0);
    Stocktake::Sheet sheet = st.load(id);
    QCOMPARE(sheet.countedLines(), 2);
    for (const Stocktake::Line& l : sheet.lines) {
        if (l.headcode == a) QCOMPARE(*l.counted, 3.0);
        if (l.headcode == b) QCOMPARE(*l.counted, 2.0);
    }
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='数据导入 盘点数 2 条'").toInt(), 1);

    // A second file goes into the same count: a changed quantity shows old and new, a repeated one is unchanged.
    plan = checkCounts(s, "商品编码,实盘数量\n" + a.toUtf8() + ",5\n" + b.toUtf8() + ",2\n", "0201");
    QCOMPARE(plan.count(exchange::Fate::Change), 1);
    QCOMPARE(plan.count(exchange::Fate::Same), 1);
    QCOMPARE(plan.rows.at(0).changes, QStringList{QStringLiteral("实盘数量：3 → 5")});
    QVERIFY(!writeCounts(s, plan, "0201"));
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM stocktake").toInt(), 1);
    sheet = st.load(id);
    for (const Stocktake::Line& l : sheet.lines)
        if (l.headcode == a) QCOMPARE(*l.counted, 5.0);
}

void TestImportCounts::commandLineImportsAndCompletes() {
    TestDb db(QDateTime::currentDateTime(), true);
    useDatabase(db);
    const QDate today = QDate::currentDate();
    const QMap<QString, double> before = holds(db.conn(), today);
    QVERIFY(!before.isEmpty());
    // Every item the store holds counted: the first one short by one, the others as the book says; an item
    // the book has below zero is left uncounted and keeps its figure.
    QByteArray csv = "商品编码,实盘数量\n";
    QMap<QString, double> counted = before;
    bool first = true;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.value() < 0) continue;
        const double n = first ? std::max(0.0, it.value() - 1) : it.value();
        first = false;
        if (n == 0) counted.remove(it.key());
        else counted.insert(it.key(), n);
        csv += it.key().toUtf8() + ',' + QByteArray::number(n, 'g', 15) + '\n';
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("handheld.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();

    ScriptRun r = m_program.run({"--import", "counts", file, "--department", "0201", "--complete", "--user", "system"}, "system");
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已完成")) && r.out.contains(QStringLiteral("报损单")), qPrintable(r.out));
    QCOMPARE(db.conn().scalar("SELECT state FROM stocktake").toInt(), 1);
    QCOMPARE(holds(db.conn(), today), counted);
    // The completed count exported with its differences.
    const QString out = dir.filePath(QStringLiteral("count.csv"));
    r = m_program.run({"--export", "stocktake", out, "--department", "0201", "--user", "system"}, "system");
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile exported(out);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(exported.readAll());
    QVERIFY2(text.contains(QStringLiteral("差异数量")) && text.contains(QStringLiteral("差异金额")), qPrintable(text.left(400)));

    // Without --department the command says what is missing and writes nothing more.
    r = m_program.run({"--import", "counts", file, "--user", "system"}, "system");
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("--department")), qPrintable(r.err));
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM stocktake").toInt(), 1);
}

// The blind count sheet exported for a handheld terminal or a spreadsheet, filled in and read back: its
// heading row is found below the title block and its quantities go into the count.
void TestImportCounts::exportedSheetFilledInGoesBack() {
    TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
    Session& s = db.session();
    Stocktake st(s);
    const Stocktake::Started started = st.start("0201", s.today());
    QVERIFY(!started.refusal);
    const Stocktake::Sheet sheet = st.load(started.id);
    QVERIFY(sheet.lines.size() >= 2);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sheet.csv"));
    QString error;
    QCOMPARE(test::wrote(exchange::writeTable(exchange::exportTable(Stocktake::table(sheet, false), s), file, {})),
             QStringLiteral("written"));
    exchange::SheetRows rows;
    QVERIFY2(readWhole(file, &rows, &error), qPrintable(error));
    // The sheet's heading row, and a quantity written into the first two lines below it.
    int heading = -1, column = -1;
    for (int r = 0; r < rows.rows.size() && heading < 0; ++r)
        if ((column = int(rows.rows[r].indexOf(QStringLiteral("实盘数量")))) >= 0) heading = r;
    QVERIFY(heading >= 0);
    QVERIFY(!rows.rows[heading].contains(QStringLiteral("账面数量")));  // blind
    for (int r = heading + 1; r <= heading + 2; ++r) {
        while (rows.rows[r].size() <= column) rows.rows[r] << QString();
        rows.rows[r][column] = QString::number(r - heading);
    }
    exchange::ImportOptions o;
    o.defaultStore = QStringLiteral("0201");
    exchange::Importer importer(s, exchange::importKind("counts"), o);
    const exchange::ImportPlan plan = importer.check(rows, exchange::mapHeadings(exchange::importKind("counts"), rows));
    QVERIFY2(plan.errorLines().isEmpty(), qPrintable(plan.errorLines().join('\n')));
    QCOMPARE(plan.count(exchange::Fate::Add), 2);
    QVERIFY(!importer.write(plan, false));
    const Stocktake::Sheet after = st.load(started.id);
    QCOMPARE(after.countedLines(), 2);
    QCOMPARE(*after.lines[0].counted, 1.0);
    QCOMPARE(*after.lines[1].counted, 2.0);
}

QTEST_GUILESS_MAIN(TestImportCounts)
#include "test_importcounts.moc"
