// Storage of the four voucher kinds: rows written, whole-voucher saves, transfer pairs, delete, find.
#include "voucherfixture.h"

#include "core/stock/ledgercheck.h"
#include "store/pgconnection.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;
using Mode = VoucherStore::SaveMode;

namespace {

// Adds one query to VoucherDb; the transfer tests call it after edits and deletes to prove that no
// outgoing row lost its link.
struct Fixture : VoucherDb {
    // -1 rows of transfers whose shown row is gone or missing.
    int orphans() {
        // Counts bj '5' rows with vals -1 whose pair_id is null or points at no bj '5' row with
        // vals 1. A result of 0 means each outgoing half still has its shown row.
        return count("SELECT count(*) FROM ckv WHERE bj='5' AND vals=-1 AND (pair_id IS NULL OR pair_id NOT IN "
                     "(SELECT id FROM ckv WHERE bj='5' AND vals=1))");
    }
};

}  // namespace

// QtTest runs each private slot as its own case, and each case builds a fresh Fixture, so no case
// sees another's rows.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void stockInSaveWritesHeaderAndLinesWithDefaults();
    void saveMarksWhatItNamesUsed();
    void headerAndLinesReadFromTheirTexts();
    void returnAndLossRows();
    void transferStoresOnePairPerLine();
    void transferSameGoodsTwiceEditAndDelete();
    void unlinkedTransferPartnersFoundByGoods();
    void lossEditMovesAllLines();
    // QtTest pairs this with firstLineMessages by name and runs that slot once for each row added
    // here.
    void firstLineMessages_data();
    void firstLineMessages();
    void headerRefusedWritesNothing();
    void partialRowStopsTheSaveNamingIt();
    void blankRowsAreSkipped();
    void takenNumberIsReplacedByNextFree();
    void serverSavesANewVoucherInThreeRequests();
    void textWithQuotesRoundTrips();
    void failureMidwayLeavesNothing();
    void editCheckerPosterAndBrowseSave();
    void deleteLinesUntilVoucherGone();
    void deleteHeaderWithoutLines();
    void transferLineGoesWithItsPartnerOrNotAtAll();
    void findAndNavigate();
};

// Saves a new stock-in voucher and reads it back three ways: the raw code and ckv rows, loadLines,
// and the browse list of headers.
void TestStore::stockInSaveWritesHeaderAndLinesWithDefaults() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = f.header("0101", "0101");
    h.date = QDate(2026, 12, 3);
    // The trailing default VoucherLine is blank, so the save skips it. That is why only two ckv
    // rows appear below.
    const auto res = store.save(h,
                                {line("0101001", "0201", 2, 25, 50, "急用"),
                                 line("0101002", "0202", 4, 2.5, 10), VoucherLine()},
                                Mode::New);
    QVERIFY(res.ok());
    QVERIFY(f.prompter.messages.isEmpty());
    // On an empty database the first voucher gets dj_id 1.
    QCOMPARE(res.dj_id, 1);
    // save takes the header by reference and writes the new codeId back into it. The later
    // loadLines(h) relies on that.
    QCOMPARE(h.codeId, res.codeId);

    RecordSet c = f.rows("SELECT dj_id, voucher_n, wlcode, bmcode, bj, rc, mark_c, \"check\", keep_acc, year, month "
                         "FROM code");
    QCOMPARE(c.rowCount(), 1);
    QCOMPARE(c.value(0, "dj_id").toInt(), 1);
    // No hand number was set, so voucher_n stays NULL rather than 0.
    QVERIFY(c.value(0, "voucher_n").isNull());
    QCOMPARE(c.value(0, "wlcode").toString(), QStringLiteral("0101"));
    QCOMPARE(c.value(0, "bmcode").toString(), QStringLiteral("0101"));
    QCOMPARE(c.value(0, "bj").toString(), QStringLiteral("1"));
    QCOMPARE(c.value(0, "rc").toString(), QStringLiteral("2026-12-03"));
    QCOMPARE(c.value(0, "mark_c").toString(), QStringLiteral("system"));
    QVERIFY(c.value(0, "check").isNull());
    QVERIFY(c.value(0, "keep_acc").isNull());
    QCOMPARE(c.value(0, "year").toInt(), 2026);
    // year is read back as an integer but month as the text "12", the same form
    // VoucherHeader::month() returns.
    QCOMPARE(c.value(0, "month").toString(), QStringLiteral("12"));

    RecordSet l = f.rows("SELECT headcode, ckcode, count, price, amount, abs, bj, vals, dj_id, rc, month, year "
                         "FROM ckv ORDER BY id");
    QCOMPARE(l.rowCount(), 2);
    QCOMPARE(l.value(0, "headcode").toString(), QStringLiteral("0101001"));
    QCOMPARE(l.value(0, "ckcode").toString(), QStringLiteral("0201"));
    QCOMPARE(l.value(0, "count").toDouble(), 2.0);
    QCOMPARE(l.value(0, "amount").toDouble(), 50.0);
    QCOMPARE(l.value(0, "abs").toString(), QStringLiteral("急用"));
    // A line saved without a remark stores NULL in abs, not an empty string.
    QVERIFY(l.value(1, "abs").isNull());
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(l.value(r, "bj").toString(), QStringLiteral("1"));
        QCOMPARE(l.value(r, "vals").toInt(), 1);
        QCOMPARE(l.value(r, "dj_id").toInt(), 1);
        QCOMPARE(l.value(r, "rc").toString(), QStringLiteral("2026-12-03"));
        QCOMPARE(l.value(r, "month").toString(), QStringLiteral("12"));
    }

    // loadLines joins the names from the fixture's goods and department tables. Its total adds the
    // line amounts: 50 + 10 = 60.
    const LoadedLines loaded = store.loadLines(h);
    QCOMPARE(loaded.lines.size(), 2);
    QCOMPARE(loaded.lines[0].goodsName, QStringLiteral("复印纸"));
    QCOMPARE(loaded.lines[0].deptName, QStringLiteral("一号仓库"));
    QCOMPARE(loaded.lines[1].price, std::optional<double>(2.5));
    QVERIFY(loaded.lines[0].id.has_value());
    QCOMPARE(loaded.total, 60.0);

    // The browse list holds the header, and its texts give the positions back.
    RecordSet hs = store.headers();
    QCOMPARE(hs.rowCount(), 1);
    // headerFromRow rebuilds a VoucherHeader from a browse row. Its number, dept, period and
    // codeId match what was saved.
    const VoucherHeader back = store.headerFromRow(hs, 0);
    QCOMPARE(back.number, 1);
    QCOMPARE(back.dept, QStringLiteral("0101"));
    QCOMPARE(back.period, 12);
    QCOMPARE(back.codeId, res.codeId);
    // headers() lists only the store's own kind, so a returns store sees none of the stock-in
    // vouchers.
    QCOMPARE(VoucherStore(f.db.session(), VoucherKind::returns()).headers().rowCount(), 0);
}

// The boxes and cells are read once into values: numbers and the date in the forms an operator types,
// figures exactly as the engine reads the typed text, and back to the same texts when loaded.
// A save marks the supplier, the departments and the goods it names as used, in its own transaction, so
// that the ledger check finds nothing to say after ordinary work (a new supplier first of all).
void TestStore::saveMarksWhatItNamesUsed() {
    Fixture f;
    // Reads the single used_tag value through count. Here the result is the flag itself, 1 or 0,
    // not a row count.
    const auto used = [&](const QString& table, const QString& key, const QString& code) {
        return f.count(QStringLiteral("SELECT used_tag FROM %1 WHERE %2=?").arg(table, key), {code});
    };
    VoucherStore in(f.db.session(), VoucherKind::stockIn()), transfer(f.db.session(), VoucherKind::transfer());
    VoucherHeader h = f.header("0101", "0101");
    QVERIFY(in.save(h, {line("0101001", "0201", 2, 25, 50)}, Mode::New).ok());
    QCOMPARE(used("wlzd", "wlcode", "0101"), 1);
    QCOMPARE(used("bmzd", "bmcode", "0101"), 1);
    QCOMPARE(used("bmzd", "bmcode", "0201"), 1);
    QCOMPARE(used("spzd", "headcode", "0101001"), 1);
    // The goods item 0101002 is not on any voucher yet, so it stays unmarked until the edit below
    // names it.
    QCOMPARE(used("spzd", "headcode", "0101002"), 0);
    // An edit that names another goods item; a transfer into another store.
    QList<VoucherLine> lines = in.loadLines(h).lines;
    lines << line("0101002", "0201", 1, 2.5, 2.5);
    // An Edit save marks the goods on the added line as used, just as a New save does.
    QVERIFY(in.save(h, lines, Mode::Edit).ok());
    QCOMPARE(used("spzd", "headcode", "0101002"), 1);
    VoucherHeader t = f.header("0201", "0202");
    // For a transfer the first header code is the receiving store and the second the sending one.
    // The empty department cell is not needed.
    QVERIFY(transfer.save(t, {line("0101001", "", 1, 25, 25)}, Mode::New).ok());
    QCOMPARE(used("bmzd", "bmcode", "0202"), 1);
    // (The fixture's goods groups are entered without their marks: only the entries the vouchers name count.)
    // A finding names its entry by kind, code and name ("部门 0201 总仓库").
    const QStringList named{"供应商 0101", "部门 0101", "部门 0201", "部门 0202", "商品 0101001", "商品 0101002"};
    // Runs the whole ledger check for today and looks only at the 使用标志 findings. Those must not
    // name any entry a voucher used.
    for (const LedgerFinding& finding : LedgerCheck::run(f.db.session(), f.db.session().today())) {
        bool isNamed = false;
        // Matches the entry exactly or as the code followed by a space. "部门 0201 …" counts as
        // named, but a longer code such as "部门 02010" does not.
        for (const QString& n : named) isNamed = isNamed || finding.entry == n || finding.entry.startsWith(n + ' ');
        QVERIFY2(finding.check != QStringLiteral("使用标志") || !isNamed, qPrintable(finding.entry));
    }
}

// Turns header box texts and grid cells into values, saves them, and checks that loading gives
// back the same texts.
void TestStore::headerAndLinesReadFromTheirTexts() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    // Indexed by HeaderPos. Positions not set here stay empty strings.
    std::array<QString, HeaderPos::Count_> texts;
    texts[HeaderPos::Number] = "3";
    // "0027" reads as the hand number 27. The leading zeros are dropped, and they do not come back
    // when saved (voucher_n is 27 below).
    texts[HeaderPos::HandNumber] = "0027";
    texts[HeaderPos::Dept] = "0101";
    texts[HeaderPos::Date] = "2026/12/3";
    texts[HeaderPos::Maker] = "system";
    texts[HeaderPos::Year] = "2026";
    texts[HeaderPos::Period] = "12";
    const auto read = store.readHeader(texts);
    QVERIFY(!read.refusal);
    QCOMPARE(read.header.number, 3);
    QCOMPARE(read.header.handNumber, std::optional<qint64>(27));
    QCOMPARE(read.header.date, QDate(2026, 12, 3));
    QCOMPARE(read.header.month(), QStringLiteral("12"));
    // A date typed with slashes is given back in ISO form, 2026-12-03.
    QCOMPARE(read.header.text(HeaderPos::Date), QStringLiteral("2026-12-03"));

    // Each whole-number box refuses what is no whole number of its range, naming its position.
    const struct {
        int pos;
        const char* text;
        const char* message;
    } bad[] = {{HeaderPos::Number, "0", "单 据 号  请输入数字！"},
               {HeaderPos::HandNumber, "1.5", "手 工 号  请输入数字！"},
               {HeaderPos::Year, "20267", "会计年度  请输入数字！"},
               {HeaderPos::Period, "x", "会计期间  请输入数字！"}};
    for (const auto& b : bad) {
        // Copies the valid texts so that only the one box under test is wrong.
        auto t = texts;
        t[b.pos] = QString::fromUtf8(b.text);
        const auto r = store.readHeader(t);
        QVERIFY2(r.refusal, b.text);
        QCOMPARE(r.refusal->refusal.text, QString::fromUtf8(b.message));
        QCOMPARE(r.refusal->refusal.field, b.pos);
    }

    std::array<QString, LineCol::Count_> cells;
    cells[LineCol::GoodsCode] = "0101001";
    cells[LineCol::DeptCode] = "0201";
    // Spaces around the count are tolerated: " 3 " reads as 3.
    cells[LineCol::Count] = " 3 ";
    cells[LineCol::Price] = "19.99";
    cells[LineCol::Amount] = "59.97";
    const LineRead l = readVoucherLine(cells, 0);
    QVERIFY(!l.refusal);
    QCOMPARE(l.line.count, std::optional<double>(3));
    // A line read from cells has no stored row yet, so its id is empty.
    QVERIFY(!l.line.id);
    // A row of empty cells is neither refused nor filled. It reads as a blank line, which save
    // skips.
    QVERIFY(!readVoucherLine({}, 0).refusal);
    QVERIFY(readVoucherLine({}, 0).line.isBlank());

    VoucherHeader h = read.header;
    QVERIFY(store.save(h, {l.line}, Mode::New).ok());
    const RecordSet row = f.rows("SELECT ckv.count, ckv.price, ckv.amount, code.rc, code.voucher_n FROM ckv, code "
                                  "WHERE ckv.dj_id=code.dj_id");
    QCOMPARE(row.value(0, "price").toDouble(), QStringLiteral("19.99").toDouble());
    QCOMPARE(row.value(0, "amount").toDouble(), QStringLiteral("59.97").toDouble());
    QCOMPARE(row.value(0, "rc").toString(), QStringLiteral("2026-12-03"));
    QCOMPARE(row.value(0, "voucher_n").toLongLong(), 27);
    const VoucherLine back = store.loadLines(h).lines.value(0);
    QCOMPARE(back.text(LineCol::Price), QStringLiteral("19.99"));
    QCOMPARE(back.text(LineCol::Amount), QStringLiteral("59.97"));
    // The count 3 is shown back as "3", not with decimals.
    QCOMPARE(back.text(LineCol::Count), QStringLiteral("3"));
}

// A returns voucher and a loss voucher each write their own bj code, and their rows carry vals -1.
void TestStore::returnAndLossRows() {
    Fixture f;
    VoucherStore ret(f.db.session(), VoucherKind::returns());
    VoucherHeader r = f.header("0101", "0101");
    QVERIFY(ret.save(r, {line("0101001", "0201", 3, 25, 75)}, Mode::New).ok());
    RecordSet rows = f.rows("SELECT count, vals, bj, ckcode FROM ckv");
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, "count").toDouble(), 3.0);
    // Return rows carry vals -1 and bj '2'. The code row below carries the same bj.
    QCOMPARE(rows.value(0, "vals").toInt(), -1);
    QCOMPARE(rows.value(0, "bj").toString(), QStringLiteral("2"));
    QCOMPARE(rows.value(0, "ckcode").toString(), QStringLiteral("0201"));
    QCOMPARE(f.conn().scalar("SELECT bj FROM code").toString(), QStringLiteral("2"));
    // The total still adds the amounts as positive values, 75, even though vals is -1.
    QCOMPARE(ret.loadLines(r).total, 75.0);

    VoucherStore loss(f.db.session(), VoucherKind::loss());
    VoucherHeader l = f.header({}, "0202");
    // The grid's department cells play no part in a loss voucher.
    QVERIFY(loss.save(l, {line("0101001", "", 1, 25, 25, "破损"), line("0201", "0201", 2, 8, 16)}, Mode::New)
                .ok());
    // The header number serves as dj_id in the lookup. The loss voucher is the first of its kind
    // here, so it gets a number of its own.
    rows = f.rows("SELECT ckcode, vals, bj FROM ckv WHERE dj_id=? ORDER BY id", {l.number});
    QCOMPARE(rows.rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // Both lines take ckcode from the header department 0202, including the line whose cell
        // said 0201.
        QCOMPARE(rows.value(i, "ckcode").toString(), QStringLiteral("0202"));
        QCOMPARE(rows.value(i, "vals").toInt(), -1);
        QCOMPARE(rows.value(i, "bj").toString(), QStringLiteral("6"));
    }
    RecordSet code = f.rows("SELECT wlcode, bmcode, bj FROM code WHERE dj_id=?", {l.number});
    // A loss header has no supplier, so wlcode is NULL and only bmcode is written.
    QVERIFY(code.value(0, "wlcode").isNull());
    QCOMPARE(code.value(0, "bmcode").toString(), QStringLiteral("0202"));
    QCOMPARE(code.value(0, "bj").toString(), QStringLiteral("6"));
    const LoadedLines loaded = loss.loadLines(l);
    QCOMPARE(loaded.pos3, QStringLiteral("0202"));
    QCOMPARE(loaded.pos3Name, QStringLiteral("二号仓库"));
    // 25 + 16 = 41.
    QCOMPARE(loaded.total, 41.0);
    QVERIFY(f.prompter.messages.isEmpty());
}

// One grid line of a transfer becomes two ckv rows: +1 in the sending store and -1 in the
// receiving one, linked by pair_id.
void TestStore::transferStoresOnePairPerLine() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::transfer());
    VoucherHeader h = f.header("0301", "0201");  // transfer-in (B), transfer-out (A)
    QVERIFY(store.save(h, {line("0101001", "", 5, 25, 125)}, Mode::New).ok());

    // Sorting by vals descending puts the +1 row first.
    RecordSet rows = f.rows("SELECT id, ckcode, vals, bj, count, amount, pair_id, headcode FROM ckv ORDER BY vals DESC");
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, "vals").toInt(), 1);
    // The +1 row sits in 0201, the second header code. The -1 row sits in 0301, the first.
    QCOMPARE(rows.value(0, "ckcode").toString(), QStringLiteral("0201"));
    QCOMPARE(rows.value(1, "vals").toInt(), -1);
    QCOMPARE(rows.value(1, "ckcode").toString(), QStringLiteral("0301"));
    // The -1 row points at the +1 row through pair_id. orphans() checks this same link.
    QCOMPARE(rows.value(1, "pair_id").toLongLong(), rows.value(0, "id").toLongLong());
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows.value(i, "bj").toString(), QStringLiteral("5"));
        QCOMPARE(rows.value(i, "count").toDouble(), 5.0);
        QCOMPARE(rows.value(i, "amount").toDouble(), 125.0);
        QCOMPARE(rows.value(i, "headcode").toString(), QStringLiteral("0101001"));
    }
    RecordSet code = f.rows("SELECT wlcode, bmcode, bj FROM code");
    // A transfer header stores neither store code. loadLines derives them from the rows as pos2
    // and pos3.
    QVERIFY(code.value(0, "wlcode").isNull());
    QVERIFY(code.value(0, "bmcode").isNull());
    QCOMPARE(code.value(0, "bj").toString(), QStringLiteral("5"));

    const LoadedLines loaded = store.loadLines(h);
    QCOMPARE(loaded.lines.size(), 1);
    // The grid shows the +1 row only, and its id is the id that pair_id refers to.
    QCOMPARE(loaded.lines[0].id, std::optional<qint64>(rows.value(0, "id").toLongLong()));
    QCOMPARE(loaded.total, 125.0);
    QCOMPARE(loaded.pos2, QStringLiteral("0301"));
    QCOMPARE(loaded.pos3, QStringLiteral("0201"));
    QCOMPARE(loaded.pos3Name, QStringLiteral("一号仓库"));
    // storedLineCount counts shown lines, so one pair counts as 1.
    QCOMPARE(store.storedLineCount(h), 1);
}

// Two lines with the same goods code must each keep their own partner, so pairing cannot rest on
// the goods code.
void TestStore::transferSameGoodsTwiceEditAndDelete() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::transfer());
    VoucherHeader h = f.header("0301", "0201");
    QVERIFY(store.save(h, {line("0101001", "", 2, 25, 50), line("0101001", "", 3, 25, 75)}, Mode::New).ok());
    LoadedLines loaded = store.loadLines(h);
    QCOMPARE(loaded.lines.size(), 2);

    // Edit: the first line changes its goods, the second its count, and the destination changes.
    QList<VoucherLine> grid = loaded.lines;
    // The first line's goods, count, price and amount all change. Its partner must follow all of
    // them.
    grid[0].headcode = "0201";
    grid[0].count = 4;
    grid[0].price = 8;
    grid[0].amount = 32;
    grid[1].count = 7;
    grid[1].amount = 175;
    // The changed party moves every -1 row to 0202, as the ckcode checks below show.
    h.party = "0202";
    QVERIFY(store.save(h, grid, Mode::Edit).ok());

    // Finds the -1 row linked to a shown line. value_or(0) makes a missing id match nothing.
    auto partnerOf = [&](std::optional<qint64> shownId) {
        return f.rows("SELECT headcode, count, amount, ckcode FROM ckv WHERE vals=-1 AND pair_id=?",
                      {shownId.value_or(0)});
    };
    RecordSet p0 = partnerOf(grid[0].id);
    RecordSet p1 = partnerOf(grid[1].id);
    QCOMPARE(p0.rowCount(), 1);
    QCOMPARE(p1.rowCount(), 1);
    QCOMPARE(p0.value(0, "headcode").toString(), QStringLiteral("0201"));
    QCOMPARE(p0.value(0, "count").toDouble(), 4.0);
    QCOMPARE(p0.value(0, "amount").toDouble(), 32.0);
    QCOMPARE(p1.value(0, "headcode").toString(), QStringLiteral("0101001"));
    QCOMPARE(p1.value(0, "count").toDouble(), 7.0);
    QCOMPARE(p0.value(0, "ckcode").toString(), QStringLiteral("0202"));
    QCOMPARE(p1.value(0, "ckcode").toString(), QStringLiteral("0202"));
    // Two lines give two pairs, four rows. The edit updated the rows in place and added none.
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 4);
    QCOMPARE(f.orphans(), 0);

    // Deleting the second line removes exactly it and its own partner.
    QCOMPARE(store.deleteLine(h, grid[1].id).outcome, VoucherStore::DeleteOutcome::LineDeleted);
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 2);
    QCOMPARE(partnerOf(grid[0].id).rowCount(), 1);
    QCOMPARE(f.orphans(), 0);
    loaded = store.loadLines(h);
    QCOMPARE(loaded.lines.size(), 1);
    // Only the first line's 32 remains.
    QCOMPARE(loaded.total, 32.0);

    // A line added in a later edit gets its own partner.
    grid = loaded.lines;
    grid << line("0101002", "", 1, 2.5, 2.5);
    // A Browse-mode save still inserts the added line and a partner for it.
    QVERIFY(store.save(h, grid, Mode::Browse).ok());
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE vals=-1"), 2);
    QCOMPARE(f.orphans(), 0);
    // 32 + 2.5 = 34.5.
    QCOMPARE(store.loadLines(h).total, 34.5);
}

// Builds rows with no pair_id by hand, then checks that edit and delete still find each partner.
void TestStore::unlinkedTransferPartnersFoundByGoods() {
    Fixture f;
    // Rows written before partners were linked: same voucher, partners told apart by goods code only.
    f.conn().exec("INSERT INTO code(dj_id, bj, year, month, rc, mark_c) VALUES (7, '5', 2026, '12', '2026-12-01', 'a')");
    // Each goods code gets a +1 row in 0201 and a -1 row in 0301, both without pair_id.
    for (const char* goods : {"0101001", "0201"}) {
        f.conn().exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                      "VALUES (7, '2026-12-01', 2026, '12', ?, '0201', 1, 5, 5, '5', 1)",
                      {QString::fromUtf8(goods)});
        f.conn().exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                      "VALUES (7, '2026-12-01', 2026, '12', ?, '0301', 1, 5, 5, '5', -1)",
                      {QString::fromUtf8(goods)});
    }
    VoucherStore store(f.db.session(), VoucherKind::transfer());
    RecordSet hs = store.headers();
    VoucherHeader h = store.headerFromRow(hs, 0);
    // The header row carries no party. The window's work of filling party and dept from loadLines
    // is repeated here.
    QVERIFY(h.party.isEmpty());
    LoadedLines loaded = store.loadLines(h);
    h.party = loaded.pos2;
    h.dept = loaded.pos3;
    QCOMPARE(h.party, QStringLiteral("0301"));
    // The total counts only the two +1 rows: 5 + 5 = 10.
    QCOMPARE(loaded.total, 10.0);

    // Editing the second line finds its partner by its former goods code and links it.
    QList<VoucherLine> grid = loaded.lines;
    // After this change the partner can only be found by the former goods code 0201 stored on the
    // row.
    grid[1].headcode = "0101002";
    grid[1].count = 2;
    grid[1].amount = 10;
    QVERIFY(store.save(h, grid, VoucherStore::SaveMode::Browse).ok());
    RecordSet p = f.rows("SELECT headcode, count FROM ckv WHERE vals=-1 AND pair_id=?", {grid[1].id.value_or(0)});
    QCOMPARE(p.rowCount(), 1);
    QCOMPARE(p.value(0, "headcode").toString(), QStringLiteral("0101002"));
    QCOMPARE(p.value(0, "count").toDouble(), 2.0);
    // Still two -1 rows: the partner was updated and linked, not duplicated.
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE vals=-1"), 2);

    // Deleting the first line takes its partner, however it was linked.
    QCOMPARE(store.deleteLine(h, grid[0].id).outcome, VoucherStore::DeleteOutcome::LineDeleted);
    // Four rows become two. The first line's unlinked partner is found by its goods code.
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 2);
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE headcode='0101001'"), 0);
    // No orphans remain, so the edit also wrote pair_id onto the second line's partner.
    QCOMPARE(f.orphans(), 0);
    QVERIFY(f.prompter.messages.isEmpty());
}

// A loss voucher takes its store from the header, so changing the department must move every line.
void TestStore::lossEditMovesAllLines() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::loss());
    VoucherHeader h = f.header({}, "0201");
    QVERIFY(store.save(h, {line("0101001", "", 1, 25, 25), line("0101002", "", 2, 2.5, 5)}, Mode::New).ok());
    const LoadedLines loaded = store.loadLines(h);
    h.dept = "0202";
    QVERIFY(store.save(h, loaded.lines, Mode::Edit).ok());
    // Both lines are now in 0202. The count of 2 also shows the old rows were moved, not copied.
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE ckcode='0202' AND vals=-1 AND bj='6'"), 2);
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 2);
    QCOMPARE(f.conn().scalar("SELECT bmcode FROM code").toString(), QStringLiteral("0202"));
}

// The columns are the window name that selects the kind, the two header codes, the first row's
// cells, and the message expected.
void TestStore::firstLineMessages_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pos2");
    QTest::addColumn<QString>("pos3");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("dept");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("message");
    const QString goodsWrong = "商品名称错误，请重新输入！";
    const QString deptEmpty = "部门不能为空，请重新输入！";
    const QString mustNotBeEmpty = "不能为空，请重新输入！";
    // With goods, dept and count all empty the grid stays two blank rows, and the refusal falls on
    // the goods.
    QTest::newRow("stock-in: no lines") << "frmSprk" << "" << "0101" << "" << "" << "" << goodsWrong;
    QTest::newRow("stock-in: no goods code") << "frmSprk" << "" << "0101" << "" << "0201" << "1" << goodsWrong;
    QTest::newRow("stock-in: no store") << "frmSprk" << "" << "0101" << "0101001" << "" << "1"
                                        << "仓库不能为空，请重新输入！";
    // The stock-in rows refuse, in turn, a missing goods code, a missing store and a missing
    // count.
    QTest::newRow("stock-in: no count") << "frmSprk" << "" << "0101" << "0101001" << "0201" << "" << mustNotBeEmpty;
    QTest::newRow("return: no store") << "frmSprkth" << "" << "" << "0101001" << "" << "1"
                                      << "仓库不能为空，请重新输入！";
    // Both transfer rows give the same message, whichever store code is missing.
    QTest::newRow("transfer: no transfer-in") << "frmSpcktb" << "" << "0201" << "0101001" << "" << "1" << deptEmpty;
    QTest::newRow("transfer: no transfer-out") << "frmSpcktb" << "0301" << "" << "0101001" << "" << "1" << deptEmpty;
    QTest::newRow("transfer: no count") << "frmSpcktb" << "0301" << "0201" << "0101001" << "" << "" << mustNotBeEmpty;
    // The line's own department 0201 does not count for a loss voucher. The missing header
    // department is refused all the same.
    QTest::newRow("loss: no department") << "frmSpckBs" << "" << "" << "0101001" << "0201" << "1" << deptEmpty;
}

void TestStore::firstLineMessages() {
    QFETCH(QString, kind);
    QFETCH(QString, pos2);
    QFETCH(QString, pos3);
    QFETCH(QString, goods);
    QFETCH(QString, dept);
    QFETCH(QString, count);
    QFETCH(QString, message);
    Fixture f;
    // Dereferenced without a check, so each data row must use a window name byWindowName knows.
    VoucherStore store(f.db.session(), *VoucherKind::byWindowName(kind));
    VoucherHeader h = newHeader(f.db.session(), pos2, pos3);
    QList<VoucherLine> grid{VoucherLine(), VoucherLine()};
    // An empty count becomes nullopt. The amount is left empty too, so only the count decides
    // whether the line is complete.
    const std::optional<double> n = count.isEmpty() ? std::nullopt : std::optional<double>(count.toDouble());
    // Row 0 is filled only when a goods or department code is given. Otherwise both rows stay
    // blank.
    if (!goods.isEmpty() || !dept.isEmpty()) grid[0] = line(goods, dept, n, 25, n ? std::optional<double>(25) : std::nullopt);
    const auto res = store.save(h, grid, Mode::New);
    QVERIFY(!res.ok());
    QVERIFY(res.refusal);
    QCOMPARE(res.refusal->refusal.text, message);
    // A refusal writes nothing: there are no code rows and no ckv rows.
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 0);
}

// Each refusal names its message and the header position the window should focus.
void TestStore::headerRefusedWritesNothing() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = newHeader(f.db.session());
    // An empty maker is refused at the Maker position before any write.
    h.maker.clear();
    auto res = store.save(h, {line("0101001", "0201", 1, 25, 25)}, Mode::New);
    QVERIFY(!res.ok());
    QCOMPARE(res.refusal->refusal.text, QStringLiteral("制   单 数据不能为空!"));
    QCOMPARE(res.refusal->refusal.field, int(HeaderPos::Maker));

    // Today outside the calendar: no period, the save is refused at the year.
    h = newHeader(f.db.session());
    // Year 0 and period 0 are how a header looks when no period covers today. The year is checked
    // first.
    h.year = 0;
    h.period = 0;
    res = store.save(h, {line("0101001", "0201", 1, 25, 25)}, Mode::New);
    QVERIFY(!res.ok());
    QCOMPARE(res.refusal->refusal.text, QStringLiteral("会计年度 数据不能为空!"));

    // A date box holding no date is refused where the window reads it, before anything is saved.
    auto texts = headerTexts(newHeader(f.db.session()));
    // Month 13 and day 45 make no date. readHeader refuses it at the Date position.
    texts[HeaderPos::Date] = "2026-13-45";
    const auto read = store.readHeader(texts);
    QVERIFY(read.refusal);
    QCOMPARE(read.refusal->refusal.text, QStringLiteral("日  期 请输入日期！"));
    QCOMPARE(read.refusal->refusal.field, int(HeaderPos::Date));
    // None of the three attempts above left a row.
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 0);
}

void TestStore::partialRowStopsTheSaveNamingIt() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = f.header({}, "0101");
    // Goods, store and price are filled but count and amount are empty: a partial line, not a
    // blank one.
    VoucherLine partial = line("0101002", "0201", {}, 2.5, {});
    auto res = store.save(h, {line("0101001", "0201", 1, 25, 25), partial, line("0201", "0202", 1, 8, 8)},
                          Mode::New);
    QVERIFY(!res.ok());
    // The message counts rows from 1 while refusal->line counts from 0, so index 1 reads as row 2.
    QCOMPARE(res.refusal->refusal.text, QStringLiteral("第 2 行数据不完整，请补全或清空该行后再保存！"));
    QCOMPARE(res.refusal->line, 1);
    QCOMPARE(res.refusal->column, 6);  // the empty count
    QVERIFY(f.prompter.messages.isEmpty());  // the store shows nothing itself
    // The first and third lines were valid, but the refusal stops the whole save.
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 0);

    // A goods name typed without a found code is just as incomplete; so is a lone minus as a count.
    VoucherLine nameOnly;
    nameOnly.goodsName = "复印纸";
    // Index 1 is blank and skipped without a word. Index 2, a name with no code, is refused as row
    // 3.
    res = store.save(h, {line("0101001", "0201", 1, 25, 25), VoucherLine(), nameOnly}, Mode::New);
    QCOMPARE(res.refusal->refusal.text, QStringLiteral("第 3 行数据不完整，请补全或清空该行后再保存！"));
    auto cells = lineCells(line("0101001", "0201", 1, 25, 25));
    // A lone minus cannot be parsed as a number, so it is refused as row 1, at the Count column.
    cells[LineCol::Count] = "-";
    const LineRead minus = readVoucherLine(cells, 0);
    QVERIFY(minus.refusal);
    QCOMPARE(minus.refusal->refusal.text, QStringLiteral("第 1 行的数量、单价或金额不是数字，请重新输入！"));
    QCOMPARE(minus.refusal->line, 0);
    QCOMPARE(minus.refusal->column, int(LineCol::Count));
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
}

// Blank rows before, between and after the filled ones are all skipped.
void TestStore::blankRowsAreSkipped() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = f.header({}, "0101");
    QVERIFY(store.save(h,
                       {VoucherLine(), line("0101001", "0201", 1, 25, 25), VoucherLine(),
                        line("0201", "0202", 1, 8, 8), VoucherLine()},
                       Mode::New)
                .ok());
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 2);
    // 25 + 8 = 33.
    QCOMPARE(store.loadLines(h).total, 33.0);
}

// A new 10-line voucher on a server in three requests: BEGIN with the reads of the checks and rules (the
// codes, the period, the number, the stock), the writes, the history row with COMMIT; the statements it
// repeats are prepared the first time only.
void TestStore::serverSavesANewVoucherInThreeRequests() {
    // Request counting exists only on the server connection, so the file-database run skips this
    // case.
    if (!onServer()) QSKIP("the file has no requests to count");
    Fixture f;
    // The fixture hands out a plain connection. The cast reaches the server's round-trip counter.
    auto* server = dynamic_cast<PgConnection*>(&f.conn());
    QVERIFY(server);
    VoucherStore store(f.db.session(), VoucherKind::loss());
    QList<VoucherLine> lines;
    // Ten lines alternate between two goods, with counts 1 to 10, price 2 and amount twice the
    // count.
    for (int i = 0; i < 10; ++i) lines << line(i % 2 ? "0101001" : "0101002", "", i + 1, 2, 2 * (i + 1));
    // The first round prepares the statements. Only the second round is held to exactly three
    // requests.
    for (int round = 0; round < 2; ++round) {
        VoucherHeader h = newHeader(f.db.session());
        h.dept = "0201";
        const qint64 before = server->roundTrips();
        const auto r = store.save(h, lines, Mode::New);
        QVERIFY(r.ok());
        if (round == 1) QCOMPARE(server->roundTrips() - before, qint64(3));
        // Each loss line is a single -1 row under the voucher's dj_id.
        QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE bj='6' AND dj_id=? AND vals=-1", {r.dj_id}), 10);
    }
    // Each of the two saves leaves one history row with the action 新增.
    QCOMPARE(f.count("SELECT count(*) FROM voucher_history WHERE action=?", {QStringLiteral("新增")}), 2);
}

// Two headers drawn before any save share a number. The later save must move to the next free
// number and report it.
void TestStore::takenNumberIsReplacedByNextFree() {
    Fixture f;
    VoucherStore stockIn(f.db.session(), VoucherKind::stockIn());
    VoucherStore loss(f.db.session(), VoucherKind::loss());
    // Two windows begin a voucher before either saves: both draw number 1.
    VoucherHeader a = newHeader(f.db.session());
    VoucherHeader b = newHeader(f.db.session());
    a.dept = "0101";
    b.dept = "0202";
    // Neither voucher is saved yet, so both draw the same number.
    QCOMPARE(a.number, b.number);
    QVERIFY(stockIn.save(a, {line("0101001", "0201", 1, 25, 25)}, Mode::New).ok());
    // The second insert clashes with the period's unique index (on the file as on a server) and is made
    // again, in its savepoint, with the next free number.
    const auto res = loss.save(b, {line("0101002", "", 2, 2.5, 5)}, Mode::New);
    QVERIFY(res.ok());
    QVERIFY(res.renumbered);
    QCOMPARE(res.dj_id, 2);
    // The header passed in is updated to the number actually stored, 2.
    QCOMPARE(b.number, 2);
    QCOMPARE(res.notice, QStringLiteral("单据号 1 已被其他单据使用，本单据已保存为 2 号！"));
    // The first voucher keeps dj_id 1 and its line.
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE dj_id=1"), 1);
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE dj_id=2 AND bj='6'"), 1);
    QCOMPARE(stockIn.loadLines(a).lines.size(), 1);
    QCOMPARE(loss.loadLines(b).lines.size(), 1);
    // The database refuses a duplicate number of a period outright.
    QVERIFY_THROWS_EXCEPTION(DbError, f.conn().exec("INSERT INTO code(dj_id, year, month) VALUES (1, 2026, '12')"));
}

void TestStore::textWithQuotesRoundTrips() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = f.header({}, "0101");
    // An apostrophe in the maker must survive the save and the browse list.
    h.maker = "O'Neil";
    // Quotes, a backslash, braces and commas, and the word NULL are texts like any other.
    const QString remark = QStringLiteral("it's \"A4\"; 纸' OR '1'='1 \\ {x,y}");
    QVERIFY(store.save(h, {line("0101001", "0201", 1, 25, 25, remark), line("0101002", "0201", 1, 2.5, 2.5, "NULL")},
                       Mode::New)
                .ok());
    QCOMPARE(store.loadLines(h).lines.value(0).abs, remark);
    // The text "NULL" comes back as that text, not as an SQL null.
    QCOMPARE(store.loadLines(h).lines.value(1).abs, QStringLiteral("NULL"));
    RecordSet hs = store.headers();
    QCOMPARE(store.headerFromRow(hs, 0).maker, QStringLiteral("O'Neil"));
    // A bound parameter finds the stored remark exactly once.
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE abs=?", {remark}), 1);
    // A search text with quotes finds nothing and harms nothing.
    QCOMPARE(store.findCodeId("1' OR '1'='1"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM code"), 1);
}

// An engine error during the second line must roll back the header, the first line and its
// partner.
void TestStore::failureMidwayLeavesNothing() {
    Fixture f;
    // The second line fails in the engine after the header and the first line were written.
    refuseRows(f.conn(), "INSERT", "ckv", "NEW.headcode='0201'", "boom");
    VoucherStore store(f.db.session(), VoucherKind::transfer());
    VoucherHeader h = f.header("0301", "0201");
    // The engine error reaches the caller (the window's guard shows it); nothing stays written.
    QVERIFY_THROWS_EXCEPTION(
        DbError, store.save(h, {line("0101001", "", 1, 25, 25), line("0201", "", 1, 8, 8)}, Mode::New));
    // No code row and no ckv row remain from the failed save.
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 0);
}

// An Edit save writes the checker but never the poster. Cleared boxes keep what is stored. A
// Browse save writes the lines alone.
void TestStore::editCheckerPosterAndBrowseSave() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = newHeader(f.db.session());
    // Hand number 27 is set now so that clearing it later can be checked.
    h.handNumber = 27;
    h.dept = "0101";
    QVERIFY(store.save(h, {line("0101001", "0201", 1, 25, 25)}, Mode::New).ok());

    h.checker = "张三";
    h.poster = "李四";
    // The lines are reloaded so that the save keeps each row's id and updates rather than inserts.
    QVERIFY(store.save(h, store.loadLines(h).lines, Mode::Edit).ok());
    // The poster is written by 记账 alone, never by a save.
    QVERIFY(f.conn().scalar("SELECT keep_acc FROM code").isNull());
    QCOMPARE(f.conn().scalar("SELECT \"check\" FROM code").toString(), QStringLiteral("张三"));

    // Cleared boxes keep the stored names and hand number.
    h.handNumber.reset();
    h.checker.clear();
    h.poster.clear();
    h.party = "0101";
    QVERIFY(store.save(h, store.loadLines(h).lines, Mode::Edit).ok());
    RecordSet c = f.rows("SELECT voucher_n, \"check\", keep_acc, wlcode FROM code");
    // The hand number 27 and the checker stay, and the party now fills wlcode.
    QCOMPARE(c.value(0, "voucher_n").toInt(), 27);
    QCOMPARE(c.value(0, "check").toString(), QStringLiteral("张三"));
    QVERIFY(c.value(0, "keep_acc").isNull());
    QCOMPARE(c.value(0, "wlcode").toString(), QStringLiteral("0101"));

    // Save in browse state writes the lines only.
    QList<VoucherLine> grid = store.loadLines(h).lines;
    grid[0].count = 3;
    grid[0].amount = 75;
    h.dept = "0102";  // not written in browse
    QVERIFY(store.save(h, grid, Mode::Browse).ok());
    // bmcode keeps 0101, as the Browse save left the header alone.
    QCOMPARE(f.conn().scalar("SELECT bmcode FROM code").toString(), QStringLiteral("0101"));
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 1);
    // The single row was updated in place to amount 75. No new row was added.
    QCOMPARE(f.conn().scalar("SELECT amount FROM ckv").toDouble(), 75.0);
    QVERIFY(f.prompter.messages.isEmpty());
}

// Deletes lines one by one. Only the last line also removes the header.
void TestStore::deleteLinesUntilVoucherGone() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = f.header({}, "0101");
    QVERIFY(store.save(h,
                       {line("0101001", "0201", 1, 25, 25), line("0101002", "0201", 1, 2.5, 2.5),
                        line("0201", "0202", 1, 8, 8)},
                       Mode::New)
                .ok());
    const QList<VoucherLine> lines = store.loadLines(h).lines;
    // A grid row with no id was never stored, so only the grid row goes and the database is
    // untouched.
    QCOMPARE(store.deleteLine(h, std::nullopt).outcome, VoucherStore::DeleteOutcome::GridRowOnly);
    QCOMPARE(store.deleteLine(h, lines[1].id).outcome, VoucherStore::DeleteOutcome::LineDeleted);
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE headcode='0101002'"), 0);
    QCOMPARE(store.deleteLine(h, lines[0].id).outcome, VoucherStore::DeleteOutcome::LineDeleted);
    // The header stays while one line is left.
    QCOMPARE(f.count("SELECT count(*) FROM code"), 1);
    // Deleting the last line reports VoucherDeleted and removes the code row as well.
    QCOMPARE(store.deleteLine(h, lines[2].id).outcome, VoucherStore::DeleteOutcome::VoucherDeleted);
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 0);

    // The last line of a transfer takes its partner and the header with it.
    VoucherStore transfer(f.db.session(), VoucherKind::transfer());
    VoucherHeader t = f.header("0301", "0201");
    QVERIFY(transfer.save(t, {line("0101001", "", 1, 25, 25)}, Mode::New).ok());
    // The only line of a transfer takes its partner and the header in one call.
    QCOMPARE(transfer.deleteLine(t, transfer.loadLines(t).lines[0].id).outcome, VoucherStore::DeleteOutcome::VoucherDeleted);
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
}

void TestStore::deleteHeaderWithoutLines() {
    Fixture f;
    // A header left without lines by an earlier program version can still be deleted.
    f.conn().exec("INSERT INTO code(dj_id, bj, year, month, mark_c) VALUES (5, '2', 2026, '12', 'system')");
    VoucherStore store(f.db.session(), VoucherKind::returns());
    RecordSet hs = store.headers();
    QCOMPARE(hs.rowCount(), 1);
    const VoucherHeader h = store.headerFromRow(hs, 0);
    // With no lines the total is 0.
    QCOMPARE(store.loadLines(h).total, 0.0);
    // An absent id on a voucher with no stored lines deletes the header. When lines remain, the
    // same call only drops a grid row.
    QCOMPARE(store.deleteLine(h, std::nullopt).outcome, VoucherStore::DeleteOutcome::VoucherDeleted);
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
}

// Deleting one line of a transfer removes its partner row in the same transaction: when the engine
// fails on the partner, the shown row stays too and the pair is never left half.
void TestStore::transferLineGoesWithItsPartnerOrNotAtAll() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::transfer());
    VoucherHeader h = f.header("0301", "0201");
    QVERIFY(store.save(h, {line("0101001", "", 2, 25, 50), line("0201", "", 3, 8, 24)}, Mode::New).ok());
    const QList<VoucherLine> lines = store.loadLines(h).lines;
    // From here on the engine refuses to delete any row with vals -1, which is every transfer
    // partner.
    refuseRows(f.conn(), "DELETE", "ckv", "OLD.vals=-1", "partner refused");
    // The shown row is deleted first but rolled back together with the failed partner delete.
    QVERIFY_THROWS_EXCEPTION(DbError, store.deleteLine(h, lines[0].id));
    // All four rows remain, including the shown row that was named.
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 4);
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE id=?", {lines[0].id.value_or(0)}), 1);
    QCOMPARE(f.orphans(), 0);
    // The whole voucher: nothing goes either.
    QVERIFY_THROWS_EXCEPTION(DbError, store.deleteVoucher(h));
    QCOMPARE(f.count("SELECT count(*) FROM ckv"), 4);
    QCOMPARE(f.count("SELECT count(*) FROM code"), 1);
}

void TestStore::findAndNavigate() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    // Three vouchers numbered in turn: hand number 27, none, and 5.
    for (const char* hand : {"27", "", "5"}) {
        VoucherHeader h = newHeader(f.db.session());
        // An empty text leaves the hand number unset.
        if (*hand) h.handNumber = QByteArray(hand).toLongLong();
        h.dept = "0101";
        QVERIFY(store.save(h, {line("0101001", "0201", 1, 25, 25)}, Mode::New).ok());
    }
    RecordSet hs = store.headers();
    QCOMPARE(hs.rowCount(), 3);
    auto idOf = [&](int row) { return hs.value(row, "id").toLongLong(); };
    // The hand number is tried before the voucher number, so "27" finds the voucher with hand
    // number 27.
    QCOMPARE(store.findCodeId("27"), idOf(0));  // hand number first
    // No hand number is 2, so "2" falls back to voucher number 2, the second row.
    QCOMPARE(store.findCodeId("2"), idOf(1));   // then the voucher number
    QCOMPARE(store.findCodeId("5"), idOf(2));   // hand number 5 before voucher number 5
    // Numbers are found as the numbers they are, also when typed with leading zeros.
    QCOMPARE(store.findCodeId("0027"), idOf(0));
    QCOMPARE(store.findCodeId("002"), idOf(1));
    // Empty text and an unused number both give 0.
    QCOMPARE(store.findCodeId(""), 0);
    QCOMPARE(store.findCodeId("99"), 0);
    // Another kind's vouchers are not found.
    QCOMPARE(VoucherStore(f.db.session(), VoucherKind::loss()).findCodeId("27"), 0);
    QVERIFY(f.prompter.messages.isEmpty());

    using N = VoucherStore::NavResult;
    N n = VoucherStore::navigate(2, 2, 3);  // next on the last stays there
    QCOMPARE(n.row, 2);
    QVERIFY(!n.nextLastEnabled);
    QVERIFY(n.firstPrevEnabled);
    n = VoucherStore::navigate(1, 1, 3);  // previous onto the first keeps the buttons
    QCOMPARE(n.row, 0);
    QVERIFY(n.firstPrevEnabled);
    // Previous on the first row stays on row 0 and disables the first and previous buttons.
    n = VoucherStore::navigate(1, 0, 3);  // past the first
    QCOMPARE(n.row, 0);
    QVERIFY(!n.firstPrevEnabled);
    // This case lands on row 0 with first and previous disabled and next and last enabled.
    n = VoucherStore::navigate(0, 2, 3);
    QCOMPARE(n.row, 0);
    QVERIFY(!n.firstPrevEnabled);
    QVERIFY(n.nextLastEnabled);
    // This case lands on the last row, 2 of 3, and disables next and last.
    n = VoucherStore::navigate(3, 0, 3);
    QCOMPARE(n.row, 2);
    QVERIFY(!n.nextLastEnabled);
    // With one voucher there is nowhere to go: moved is false and the row stays 0.
    n = VoucherStore::navigate(3, 0, 1);  // a single voucher: nothing moves
    QVERIFY(!n.moved);
    QCOMPARE(n.row, 0);
}

// Runs the tests with a core application and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
