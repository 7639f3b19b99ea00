// The voucher rules without any widget: save, numbering and look-ups run under a plain core application and
// hand their refusals back instead of showing them.
#include "core/vouchers/voucherlookup.h"
#include "voucherfixture.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;
using Mode = VoucherStore::SaveMode;

class TestVoucherRules : public QObject {
    Q_OBJECT
private slots:
    void runsWithoutGui();
    void partialRowIsRefusedWithItsLine();
    void closedPeriodAndFutureDatesAreRefusedAtSave();
    void newVoucherTakesItsDatesPeriod();
    void sameMonthOfAnotherYearIsThatYearsPeriod();
    void closedPeriodRefusesEveryWrite();
    void textsFiguresAndCodesRefusedAtSave_data();
    void textsFiguresAndCodesRefusedAtSave();
    void departmentCodesRefusedInLinesOnlySaves();
    void lookUps();
    void departmentShortCodes();
};

void TestVoucherRules::runsWithoutGui() {
    QVERIFY(QCoreApplication::instance());
    QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
}

void TestVoucherRules::partialRowIsRefusedWithItsLine() {
    TestDb db;
    addVoucherMasterData(db.session());
    VoucherStore store(db.session(), VoucherKind::stockIn());
    VoucherHeader h = newHeader(db.session(), {}, "0101");
    const auto res = store.save(
        h, {line("0101001", "0201", 1, 25, 25), line("0101002", "", 2, 2.5, 5)}, Mode::New);
    QVERIFY(!res.ok());
    QVERIFY(res.refusal);
    QCOMPARE(res.refusal->refusal.text, QStringLiteral("第 2 行数据不完整，请补全或清空该行后再保存！"));
    QCOMPARE(res.refusal->refusal.field, int(VoucherField::Lines));
    QCOMPARE(res.refusal->line, 1);
    QCOMPARE(res.refusal->column, 3);  // the missing department code
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM code").toInt(), 0);
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv").toInt(), 0);
}

void TestVoucherRules::closedPeriodAndFutureDatesAreRefusedAtSave() {
    TestDb db;  // today 2026-12-13
    addVoucherMasterData(db.session());
    closePeriodsThrough(db.conn(), QDate(2026, 10, 31));
    VoucherStore store(db.session(), VoucherKind::loss());
    struct Case {
        const char* date;
        const char* message;
    };
    const Case cases[] = {{"2026-10-15", "2026-10-15已结账！"}, {"2026-10-31", "2026-10-31已结账！"},
                          {"2099-1-1", "2099-01-01大于现日期！"}, {"2026-12-14", "2026-12-14大于现日期！"}};
    for (const Case& c : cases) {
        VoucherHeader h = newHeader(db.session(), {}, "0202");
        h.date = parseVoucherDate(QString::fromUtf8(c.date));
        const auto res = store.save(h, {line("0101001", "", 1, 25, 25)}, Mode::New);
        QVERIFY2(!res.ok(), c.date);
        QCOMPARE(res.refusal->refusal.text, QString::fromUtf8(c.message));
        QCOMPARE(res.refusal->refusal.icon, MsgIcon::Critical);
        QCOMPARE(res.refusal->refusal.field, int(HeaderPos::Date));
    }
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM code").toInt(), 0);

    // The date check of the date box gives the same refusal.
    const DateCheck dc = checkVoucherDate(db.conn(), "2026-10-15", db.session().today());
    QVERIFY(!dc.passed);
    QCOMPARE(dc.refusal->text, QStringLiteral("2026-10-15已结账！"));

    // The first open day is accepted; so is an edit of it that keeps the date.
    VoucherHeader h = newHeader(db.session(), {}, "0202");
    h.date = QDate(2026, 11, 1);
    QVERIFY(store.save(h, {line("0101001", "", 1, 25, 25)}, Mode::New).ok());
    // Once its period is closed, the voucher can no longer be changed.
    closePeriodsThrough(db.conn(), QDate(2026, 11, 30));
    const auto again = store.save(h, store.loadLines(h).lines, Mode::Edit);
    QVERIFY(!again.ok());
    QCOMPARE(again.refusal->refusal.text, QStringLiteral("2026-11-01已结账！"));
}

void TestVoucherRules::newVoucherTakesItsDatesPeriod() {
    TestDb db;
    addVoucherMasterData(db.session());
    VoucherStore store(db.session(), VoucherKind::loss());
    // Drawn at New for 2026/12; the date typed belongs to 2026/11, whose next number is 1.
    VoucherHeader dec = newHeader(db.session(), {}, "0202");
    QVERIFY(store.save(dec, {line("0101001", "", 1, 25, 25)}, Mode::New).ok());
    VoucherHeader h = newHeader(db.session());
    QCOMPARE(h.number, 2);
    h.dept = "0202";
    h.date = QDate(2026, 11, 20);
    const auto res = store.save(h, {line("0101001", "", 1, 25, 25)}, Mode::New);
    QVERIFY(res.ok());
    QCOMPARE(res.dj_id, 1);
    QCOMPARE(h.period, 11);
    QCOMPARE(db.conn().scalar("SELECT month FROM code WHERE id=?", {res.codeId}).toString(), QStringLiteral("11"));
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv WHERE month='11' AND dj_id=1").toInt(), 1);
    // Numbering of the date's own period.
    std::optional<Period> p;
    QCOMPARE(maxDj_id(db.conn(), QDate(2026, 11, 5), &p), 2);
    QCOMPARE(p->month(), QStringLiteral("11"));
    // An edit may not move the voucher out of its period.
    h.date = QDate(2026, 12, 1);
    const auto moved = store.save(h, store.loadLines(h).lines, Mode::Edit);
    QVERIFY(!moved.ok());
    QCOMPARE(moved.refusal->refusal.text, QStringLiteral("2026-12-01不在本单据的会计期间内！"));
}

// The period of a voucher is its date's year and month together: December of last year is last year's
// December, for a new voucher and for an edit.
void TestVoucherRules::sameMonthOfAnotherYearIsThatYearsPeriod() {
    TestDb db;  // today 2026-12-13
    addVoucherMasterData(db.session());
    VoucherStore store(db.session(), VoucherKind::loss());
    VoucherHeader now = newHeader(db.session(), {}, "0202");
    QVERIFY(store.save(now, {line("0101001", "", 1, 25, 25)}, Mode::New).ok());

    VoucherHeader last = newHeader(db.session());  // drawn for 2026/12: number 2
    last.dept = "0202";
    last.date = QDate(2025, 12, 10);
    const auto res = store.save(last, {line("0101001", "", 2, 25, 50)}, Mode::New);
    QVERIFY(res.ok());
    QCOMPARE(res.dj_id, 1);
    QCOMPARE(last.year, 2025);
    QCOMPARE(last.month(), QStringLiteral("12"));
    RecordSet stored = db.conn().query("SELECT year, month, dj_id FROM code WHERE id=?", {res.codeId});
    QCOMPARE(stored.value(0, "year").toInt(), 2025);
    QCOMPARE(stored.value(0, "month").toString(), QStringLiteral("12"));
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv WHERE year=2025 AND month='12' AND dj_id=1").toInt(), 1);
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv WHERE year=2026").toInt(), 1);

    // Edit: last year's voucher keeps its period while its date stays in it; this year's December
    // voucher may not take a date of last December.
    last.date = QDate(2025, 12, 20);
    QVERIFY(store.save(last, store.loadLines(last).lines, Mode::Edit).ok());
    QCOMPARE(db.conn().scalar("SELECT year FROM code WHERE id=?", {res.codeId}).toInt(), 2025);
    QCOMPARE(db.conn().scalar("SELECT rc FROM code WHERE id=?", {res.codeId}).toString(), QStringLiteral("2025-12-20"));
    now.date = QDate(2025, 12, 5);
    const auto moved = store.save(now, store.loadLines(now).lines, Mode::Edit);
    QVERIFY(!moved.ok());
    QCOMPARE(moved.refusal->refusal.text, QStringLiteral("2025-12-05不在本单据的会计期间内！"));
    QCOMPARE(db.conn().scalar("SELECT rc FROM code WHERE id=?", {now.codeId}).toString(), QStringLiteral("2026-12-13"));
}

// Once a period is closed nothing of its vouchers changes: no save (edit or lines only), no delete of a
// line (also of a transfer, whose partner stays), of the last line or of the voucher.
void TestVoucherRules::closedPeriodRefusesEveryWrite() {
    TestDb db;  // today 2026-12-13
    addVoucherMasterData(db.session());
    VoucherStore stockIn(db.session(), VoucherKind::stockIn());
    VoucherStore transfer(db.session(), VoucherKind::transfer());
    VoucherHeader s = newHeader(db.session(), {}, "0101");
    s.date = QDate(2026, 11, 10);
    QVERIFY(stockIn.save(s, {line("0101001", "0201", 1, 25, 25), line("0101002", "0201", 2, 2.5, 5)},
                         Mode::New)
                .ok());
    VoucherHeader t = newHeader(db.session(), "0301", "0201");
    t.date = QDate(2026, 11, 12);
    QVERIFY(transfer.save(t, {line("0101001", "", 1, 25, 25), line("0201", "", 1, 8, 8)}, Mode::New).ok());
    QCOMPARE(s.month(), QStringLiteral("11"));
    const QList<VoucherLine> sLines = stockIn.loadLines(s).lines;
    const QList<VoucherLine> tLines = transfer.loadLines(t).lines;
    auto rows = [&] { return db.conn().scalar("SELECT count(*) FROM ckv").toInt() * 100 +
                             db.conn().scalar("SELECT count(*) FROM code").toInt(); };
    const int before = rows();
    QCOMPARE(before, 602);

    closePeriodsThrough(db.conn(), QDate(2026, 11, 30));
    const QString sClosed = QStringLiteral("2026-11-10已结账！");
    const QString tClosed = QStringLiteral("2026-11-12已结账！");
    auto refusedDelete = [&](VoucherStore& store, const VoucherHeader& h, std::optional<qint64> lineId, const QString& text) {
        const auto r = store.deleteLine(h, lineId);
        QCOMPARE(r.outcome, VoucherStore::DeleteOutcome::Refused);
        QVERIFY(r.refusal);
        QCOMPARE(r.refusal->text, text);
        QCOMPARE(r.refusal->icon, MsgIcon::Critical);
    };
    refusedDelete(stockIn, s, sLines[1].id, sClosed);  // one of two lines
    refusedDelete(transfer, t, tLines[0].id, tClosed);  // a transfer line with its partner
    VoucherHeader oneLine = s;
    QCOMPARE(stockIn.deleteVoucher(oneLine).value_or(Refusal{}).text, sClosed);
    VoucherHeader noLines = s;
    noLines.number = 99;  // a header the lines do not know: found by its code.id
    QCOMPARE(stockIn.deleteLine(noLines, std::nullopt).outcome, VoucherStore::DeleteOutcome::Refused);
    for (Mode m : {Mode::Edit, Mode::Browse}) {
        VoucherHeader h = s;
        const auto r = stockIn.save(h, sLines, m);
        QVERIFY(!r.ok());
        QCOMPARE(r.refusal->refusal.text, sClosed);
    }
    QCOMPARE(rows(), before);
    QCOMPARE(db.conn().scalar("SELECT sum(count) FROM ckv WHERE year=2026 AND month='11'").toDouble(), 7.0);

    // Reopened, the same writes go through.
    db.conn().exec("UPDATE kjrl SET bj=0");
    QCOMPARE(transfer.deleteLine(t, tLines[0].id).outcome, VoucherStore::DeleteOutcome::LineDeleted);
    QCOMPARE(stockIn.deleteLine(s, sLines[1].id).outcome, VoucherStore::DeleteOutcome::LineDeleted);
    QCOMPARE(rows(), before - 300);
}

void TestVoucherRules::textsFiguresAndCodesRefusedAtSave_data() {
    QTest::addColumn<int>("position");  // header position changed, -1 = none
    QTest::addColumn<QString>("headerText");
    QTest::addColumn<int>("column");    // grid column of line 2 changed, -1 = none
    QTest::addColumn<QString>("cellText");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focusColumn");
    const QString nul(QChar(0));
    QTest::newRow("maker with NUL") << 6 << "sys" + nul + "tem" << -1 << "" << "制   单不能包含控制字符！" << -1;
    QTest::newRow("hand number with tab") << 1 << "12\t" << -1 << "" << "手 工 号不能包含控制字符！" << -1;
    QTest::newRow("checker with escape") << 7 << "a\x1b" << -1 << "" << "复  核不能包含控制字符！" << -1;
    QTest::newRow("remark with newline") << -1 << "" << 9 << "a\nb" << "第 2 行备注不能包含控制字符！" << 9;
    QTest::newRow("unit with NUL") << -1 << "" << 5 << "包" + nul << "第 2 行单位不能包含控制字符！" << 5;
    QTest::newRow("goods code with NUL") << -1 << "" << 1 << "0101001" + nul + "X"
                                         << "第 2 行商品编码不能包含控制字符！" << 2;
    QTest::newRow("dept code with DEL") << -1 << "" << 3 << "0201\x7f" << "第 2 行部门不能包含控制字符！" << 4;
    QTest::newRow("count too large") << -1 << "" << 6 << "1e13"
                                     << "第 2 行数量超出范围（绝对值不能大于999999999999.99）！" << 6;
    QTest::newRow("price too small") << -1 << "" << 7 << "-1000000000000"
                                     << "第 2 行单价超出范围（绝对值不能大于999999999999.99）！" << 7;
    QTest::newRow("amount too large") << -1 << "" << 8 << "1e300"
                                      << "第 2 行金额超出范围（绝对值不能大于999999999999.99）！" << 8;
    QTest::newRow("goods not in the dictionary") << -1 << "" << 1 << "0101999"
                                                 << "第 2 行的商品不在商品目录中，请重新输入！" << 2;
    QTest::newRow("department not in the dictionary") << -1 << "" << 3 << "0299"
                                                      << "第 2 行的部门不在部门目录中，请重新输入！" << 4;
}

// Texts reach the store without control characters, figures within range, and codes from the
// dictionaries; a refusal names the field (and the line) and writes nothing, on New and on Edit.
void TestVoucherRules::textsFiguresAndCodesRefusedAtSave() {
    QFETCH(int, position);
    QFETCH(QString, headerText);
    QFETCH(int, column);
    QFETCH(QString, cellText);
    QFETCH(QString, message);
    QFETCH(int, focusColumn);
    TestDb db;
    addVoucherMasterData(db.session());
    VoucherStore store(db.session(), VoucherKind::stockIn());
    VoucherHeader stored = newHeader(db.session(), {}, "0101");
    QVERIFY(store.save(stored, {line("0101001", "0201", 1, 25, 25)}, Mode::New).ok());
    const int ckvBefore = db.conn().scalar("SELECT count(*) FROM ckv").toInt();
    const QString stockBefore = db.conn().scalar("SELECT sum(count) FROM ckv").toString();

    for (Mode mode : {Mode::New, Mode::Edit}) {
        VoucherHeader h = mode == Mode::New ? newHeader(db.session()) : stored;
        h.dept = "0101";
        QList<VoucherLine> grid = mode == Mode::New ? QList<VoucherLine>{line("0101001", "0201", 1, 25, 25)}
                                                    : store.loadLines(stored).lines;
        grid << line("0101002", "0201", 2, 2.5, 5);
        // Read from the texts as the window reads its boxes and cells, then saved.
        auto texts = headerTexts(h);
        if (position >= 0) texts[position] = headerText;
        auto cells = lineCells(grid[1]);
        if (column >= 0) cells[column] = cellText;
        auto read = store.readHeader(texts, h.codeId);
        const LineRead second = readVoucherLine(cells, 1);
        grid[1] = second.line;
        VoucherStore::SaveResult res;
        res.refusal = read.refusal ? read.refusal : second.refusal;
        if (!res.refusal) res = store.save(read.header, grid, mode);
        QVERIFY(!res.ok());
        QCOMPARE(res.refusal->refusal.text, message);
        if (focusColumn >= 0) {
            QCOMPARE(res.refusal->line, 1);
            QCOMPARE(res.refusal->column, focusColumn);
        } else {
            QCOMPARE(res.refusal->refusal.field, position);
        }
    }
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM code").toInt(), 1);
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv").toInt(), ckvBefore);
    QCOMPARE(db.conn().scalar("SELECT sum(count) FROM ckv").toString(), stockBefore);
}

// The loss and the transfer write the header departments into every line, also when only the lines are
// saved (Browse): a department not in the dictionary is refused there too.
void TestVoucherRules::departmentCodesRefusedInLinesOnlySaves() {
    TestDb db;
    addVoucherMasterData(db.session());
    VoucherStore loss(db.session(), VoucherKind::loss());
    VoucherStore transfer(db.session(), VoucherKind::transfer());
    VoucherHeader l = newHeader(db.session(), {}, "0202");
    QVERIFY(loss.save(l, {line("0101001", "", 1, 25, 25)}, Mode::New).ok());
    VoucherHeader t = newHeader(db.session(), "0301", "0201");
    QVERIFY(transfer.save(t, {line("0101001", "", 1, 25, 25)}, Mode::New).ok());

    l.dept = "0299";
    auto r = loss.save(l, loss.loadLines(l).lines, Mode::Browse);
    QVERIFY(!r.ok());
    QCOMPARE(r.refusal->refusal.text, QStringLiteral("部门编码输入错误！"));
    QCOMPARE(r.refusal->refusal.field, int(HeaderPos::Dept));
    t.party = "0399";
    r = transfer.save(t, transfer.loadLines(t).lines, Mode::Browse);
    QVERIFY(!r.ok());
    QCOMPARE(r.refusal->refusal.text, QStringLiteral("编码输入错误！"));
    QCOMPARE(r.refusal->refusal.field, int(HeaderPos::Party));
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv WHERE ckcode IN ('0299', '0399')").toInt(), 0);
}

void TestVoucherRules::lookUps() {
    TestDb db;
    addVoucherMasterData(db.session());
    const GoodsLookup g = lookupGoods(db.conn(), "fyz");
    QCOMPARE(int(g.found), int(GoodsLookup::Found::ShortCode));
    QCOMPARE(g.headcode, QStringLiteral("0101001"));
    QCOMPARE(g.unit, QStringLiteral("包"));
    QCOMPARE(int(lookupGoods(db.conn(), "nothing").found), int(GoodsLookup::Found::None));
    const auto dept = findByShortCodeOrCode(db.session().rs_lybm, "bmcode", "bgs");
    QVERIFY(dept);
    QCOMPARE(dept->code, QStringLiteral("0301"));
    VoucherStore store(db.session(), VoucherKind::stockIn());
    QCOMPARE(store.lookupName(VoucherKind::Lookup::Suppliers, "0101"), QStringLiteral("供应商甲"));
    QCOMPARE(store.lookupName(VoucherKind::Lookup::UsingDepts, "9999"), QString());
}

// A department's short code is the 简码 of the department window (fzr); older data keeps it in the
// telephone (dh), which is searched next. Suppliers keep theirs in dh.
void TestVoucherRules::departmentShortCodes() {
    TestDb db;
    addVoucherMasterData(db.session());  // departments with short codes in dh only
    db.conn().exec("INSERT INTO bmzd(bmcode, name, cg, fzr, dh, point_h, zzbj) VALUES ('0302', ?, 3, 'JWC', '8822', 2, 1)",
                   {QStringLiteral("教务处")});
    // A short code in fzr wins over the same text in another department's telephone.
    db.conn().exec("INSERT INTO bmzd(bmcode, name, cg, fzr, dh, point_h, zzbj) VALUES ('0303', ?, 3, 'CWS', 'JWC', 2, 1)",
                   {QStringLiteral("财务室")});
    db.conn().exec("INSERT INTO bmzd(bmcode, name, cg, fzr, point_h, zzbj) VALUES ('0102', ?, 1, 'CGE', 2, 1)",
                   {QStringLiteral("采购二部")});
    db.session().openLookups();
    const RecordSet& using_ = db.session().rs_lybm;
    struct Case {
        const RecordSet* set;
        const char* column;
        const char* typed;
        const char* code;
    };
    const Case cases[] = {
        {&using_, "bmcode", "jwc", "0302"},  // fzr, typed in lower case
        {&using_, "bmcode", "CWS", "0303"},
        {&using_, "bmcode", "bgs", "0301"},  // dh of older data
        {&using_, "bmcode", "0303", "0303"}, // the code as typed
        {&db.session().rs_cgbm, "bmcode", "cge", "0102"},
        {&db.session().rs_gysbm, "wlcode", "gys1", "0101"},
    };
    for (const Case& c : cases) {
        const auto found = findByShortCodeOrCode(*c.set, c.column, c.typed);
        QVERIFY2(found, c.typed);
        QCOMPARE(found->code, QString::fromUtf8(c.code));
    }
    QVERIFY(!findByShortCodeOrCode(using_, "bmcode", "xyz"));
    // The grid's department cell: name, code, then the short code.
    QCOMPARE(findByNameOrCode(using_, QStringLiteral("教务处"))->code, QStringLiteral("0302"));
    QCOMPARE(findByNameOrCode(using_, "0301")->code, QStringLiteral("0301"));
    QCOMPARE(findByNameOrCode(using_, "jwc")->code, QStringLiteral("0302"));
    QCOMPARE(findByNameOrCode(using_, "bgs")->code, QStringLiteral("0301"));
    // What the lists show as the short code.
    QCOMPARE(shortCodeOf(using_, "bmcode", using_.indexOf("bmcode", "0302")), QStringLiteral("JWC"));
    QCOMPARE(shortCodeOf(using_, "bmcode", using_.indexOf("bmcode", "0301")), QStringLiteral("BGS"));
    QCOMPARE(shortCodeOf(db.session().rs_gysbm, "wlcode", 0), QStringLiteral("GYS1"));
}

QTEST_GUILESS_MAIN(TestVoucherRules)
#include "test_voucherrules.moc"
