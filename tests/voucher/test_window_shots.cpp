// The voucher windows as the operator sees them (pictures saved when TV_SHOTS names a folder).
#include "windowdriver.h"

using namespace tv;
using tv::test::WindowDriver;

class TestWindowShots : public QObject {
    Q_OBJECT
private slots:
    // Types a stock-in voucher as the operator does: the header, three goods lines into stores
    // 0201 to 0203, then a fourth line left half entered. Pictures are taken along the way, then
    // after the save, then on the browse page.
    void stockInWithTypedLines() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.header(1, "31"));
        QTest::keyClicks(d.box(2), "h");
        // Taken while the second header box holds only "h", before header() fills it in.
        save(d, "frmSprk_pick");
        QVERIFY(d.header(2, "hx"));
        QVERIFY(d.header(3, "0101"));
        QVERIFY(d.stockInLine("xg", "0201", "2"));
        QVERIFY(d.stockInLine("zxb", "0202", "40", "1.45", "teachers"));
        QVERIFY(d.stockInLine("jz", "0203", "6"));
        QVERIFY(d.cellEnter("dsj"));
        QTest::keyClicks(d.editor(), "0");
        // The open cell editor must sit exactly over the grid cell at row 4, column 4, where the
        // half-entered line is being typed.
        QCOMPARE(d.editor()->geometry(), d.grid()->visualRect(d.grid()->model()->index(4, 4)));
        save(d, "frmSprk_typed");
        QVERIFY(d.cellEnter("201") && d.cellEnter("3"));  // Enter passes the unit the goods filled in
        d.action("save")->trigger();
        QVERIFY(d.prompter.messages.isEmpty());
        save(d, "frmSprk_saved");
        // The second page of SSTab1 is the one pictured as frmSprk_browse.
        d.w->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(1);
        save(d, "frmSprk_browse");
    }

    void otherKindsBrowsing() {
        for (const VoucherKind* kind : {&VoucherKind::transfer(), &VoucherKind::loss(), &VoucherKind::returns()}) {
            WindowDriver d(*kind);
            d.w->moveTo(3);  // the last stored voucher of the kind
            // A stored voucher must be shown, with its number and a line in the grid, before its
            // picture is taken.
            QVERIFY(!d.box(0)->text().isEmpty());
            QVERIFY(!d.cell(1, 2).isEmpty());
            save(d, kind->windowName);
        }
    }

private:
    // When TV_SHOTS is unset or empty, nothing is written and the tests only run their checks.
    static void save(WindowDriver& d, const QString& name) {
        const QString dir = qEnvironmentVariable("TV_SHOTS");
        if (!dir.isEmpty()) d.w->grab().save(dir + "/" + name + ".png");
    }
};

QTEST_MAIN(TestWindowShots)
#include "test_window_shots.moc"
