// A barcode scanner in every goods box: it types the code and Enter as fast as it can. The voucher grid's
// goods cell (扫码累加: one more on the line above, or a line of its own), the opening balances' 商品定位
// and the goods tree's search all find the goods item by its barcode.
#include "core/vouchers/voucherlookup.h"
#include "masterdata/openingbalancewindow.h"
#include "windowdriver.h"

using namespace tv;
using tv::test::WindowDriver;

namespace {

// The demo's goods items with their makers' barcodes.
const char* kPaper = "6901234567014";  // 0101001 A4复印纸
const char* kSoap = "6901234567021";   // 0201001 洗手液
const char* kNobody = "6901234567045";  // a valid EAN-13 no goods item has

// The grid's goods cell as the operator sees it, one line a row: code, name, count, amount, store.
QStringList line(WindowDriver& d, int row) {
    return {d.cell(row, LineCol::GoodsCode), d.cell(row, LineCol::Count), d.cell(row, LineCol::Amount),
            d.cell(row, LineCol::DeptCode)};
}

// A scanner: the code's digits and Enter into the widget that has the focus, without pause.
void scan(const QString& code) {
    for (QChar ch : code) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

}  // namespace

class TestScanning : public QObject {
    Q_OBJECT
private slots:
    // Scans in a row into the grid (13 digits and Enter each, at once): a scan of the goods item on the
    // line above adds one to it, another starts a line with the quantity 1 and the store of the line
    // above; the next scan always goes into the goods cell of the next empty line. A barcode no goods
    // item has is said and changes nothing.
    void scansAddUpOrStartLines() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("0101001", "0201", "3"));  // typed as before: A4 paper into 总仓库
        QCOMPARE(d.w->curRow(), 2);
        QCOMPARE(d.focus(), d.editor());
        const QString price = d.cell(1, LineCol::Price);
        QVERIFY(!price.isEmpty());
        for (const char* code : {kPaper, kPaper, kSoap, kSoap, kNobody, kSoap}) {
            QCOMPARE(d.focus(), d.editor());  // the goods cell's editor is open for every scan
            QCOMPARE(d.w->curCol(), int(LineCol::GoodsName));
            QTest::keyClicks(d.editor(), QString::fromLatin1(code));
            QTest::keyClick(d.editor(), Qt::Key_Return);
        }
        QCOMPARE(line(d, 1), (QStringList{"0101001", "5", generalNumber(5 * price.toDouble()), "0201"}));
        QCOMPARE(line(d, 2), (QStringList{"0201001", "3", generalNumber(3 * d.cell(2, LineCol::Price).toDouble()), "0201"}));
        QCOMPARE(d.cell(2, LineCol::GoodsName), QStringLiteral("洗手液"));
        QCOMPARE(d.cell(2, LineCol::DeptName), d.cell(1, LineCol::DeptName));
        QCOMPARE(line(d, 3), (QStringList{"", "", "", ""}));
        QCOMPARE(d.cell(3, LineCol::GoodsName), QString());
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("没有条码为 6901234567045 的商品")});
        QCOMPARE(d.w->curRow(), 3);
        QCOMPARE(d.focus(), d.editor());

        // 扫码累加 = 否: each scan is a line of its own.
        d.db.conn().exec("UPDATE stcs SET valuenr=? WHERE sm=?", {QStringLiteral("否"), QStringLiteral("扫码累加")});
        scan(QString::fromLatin1(kSoap));
        scan(QString::fromLatin1(kSoap));
        QCOMPARE(line(d, 2).at(1), QString("3"));
        QCOMPARE(line(d, 3).mid(0, 2), (QStringList{"0201001", "1"}));
        QCOMPARE(line(d, 4).mid(0, 2), (QStringList{"0201001", "1"}));
        QCOMPARE(d.w->curRow(), 5);

        // Saved: the lines as scanned land in the database.
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QVERIFY2(d.prompter.texts().size() == 1, qPrintable(d.prompter.texts().join('|')));
        const QString ours = "FROM ckv WHERE year=2026 AND month='12' AND dj_id=(SELECT max(dj_id) FROM code WHERE year=2026 "
                             "AND month='12')";
        QCOMPARE(d.count("SELECT count(*) " + ours), 4);
        QCOMPARE(d.scalar("SELECT sum(count) " + ours + " AND headcode='0201001'").toDouble(), 5.0);
        QCOMPARE(d.scalar("SELECT sum(count) " + ours + " AND headcode='0101001'").toDouble(), 5.0);
    }

    // A scan over a line already holding goods leaves it alone when the barcode is unknown.
    void unknownScanLeavesTheLineAsItWas() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("0101001", "0201", "3"));
        d.grid()->setCurrentCell(1, LineCol::GoodsName);
        QCOMPARE(d.focus(), d.editor());
        scan(QString::fromLatin1(kNobody));
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("没有条码为 6901234567045 的商品")});
        QCOMPARE(line(d, 1).mid(0, 2), (QStringList{"0101001", "3"}));
        QCOMPARE(d.cell(1, LineCol::GoodsName), QStringLiteral("A4复印纸"));
        QCOMPARE(d.w->curRow(), 1);
    }

    // 商品定位 of the opening balances: a scan makes the item's line current, its quantity ready.
    void openingBalancesLocateAScan() {
        test::TestDb db(test::testNow(), true);
        test::RecordingPrompter prompter;
        OpeningBalanceWindow w(db.session());
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* box = w.findChild<QLineEdit*>("txtGoodsScan");
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton);
        scan(QString::fromLatin1(kSoap));
        QCOMPARE(w.findChild<QLineEdit*>("Text1_0")->text(), QString("0201001"));
        QCOMPARE(QApplication::focusWidget(), w.findChild<QLineEdit*>("Text1_2"));
        QVERIFY(box->text().isEmpty());
        QTest::mouseClick(box, Qt::LeftButton);
        scan(QString::fromLatin1(kNobody));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("无符合条件记录")});
        QCOMPARE(w.findChild<QLineEdit*>("Text1_0")->text(), QString("0201001"));
    }

    // The goods tree's search: a scan typed on the tree finds the item and chooses it.
    void goodsTreeChoosesAScan() {
        test::TestDb db(test::testNow(), true);
        test::RecordingPrompter prompter;
        GoodsTreeDialog dialog(db.session());
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), dialog.tree());
        scan(QString::fromLatin1(kPaper));
        QVERIFY(dialog.choice());
        QCOMPARE(dialog.choice()->code, QString("0101001"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestScanning)
#include "test_scanning.moc"
