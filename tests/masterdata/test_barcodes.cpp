// Barcodes of goods items: the goods window's box and list, the rules of storing them, the in-store codes
// the program gives, and the look-up every goods box shares.
#include "core/dictionaries/codedictionary.h"
#include "core/dictionaries/goodsbarcodes.h"
#include "core/session/session.h"
#include "core/vouchers/voucherlookup.h"
#include "dictdriver.h"

#include <QAbstractItemModel>

using namespace tv;
using namespace tv::test;

class TestBarcodes : public QObject {
    Q_OBJECT

    static void goods(DictDriver& d) {
        d.insert("01", QStringLiteral("文具"));
        d.insert("0101", QStringLiteral("笔"));
        d.insert("0101001", QStringLiteral("铅笔"), ", spdw, sptm", ", '支', '6901234567892'");
        d.insert("0101002", QStringLiteral("钢笔"), ", spdw", ", '支'");
        d.insert("0102", QStringLiteral("纸"));
        d.insert("0102001", QStringLiteral("信纸"), ", spdw", ", '本'");
        d.insert("02", QStringLiteral("杂品"));
        d.insert("0201", QStringLiteral("清洁"));
        d.insert("0201001", QStringLiteral("抹布"), ", spdw", ", '块'");
    }

private slots:
    // The goods window: the barcode box after the short code and its list column. Enter refuses a wrong
    // check digit and a barcode another item has, keeping the focus; a scanned code's blanks are dropped
    // and the entry is stored with it.
    void goodsWindowTakesABarcode() {
        DictDriver d(DictionaryKind::goods());
        goods(d);
        d.open();
        QAbstractItemModel* full = d.w->fullGrid()->model();
        int column = -1;
        for (int c = 0; c < full->columnCount(); ++c)
            if (full->headerData(c, Qt::Horizontal).toString() == QStringLiteral("商品条码")) column = c;
        QVERIFY(column >= 0);
        QCOMPARE(full->index(2, column).data().toString(), QString("6901234567892"));  // 0101001

        d.click("Add");
        QVERIFY(d.enter(0, "0101003"));
        QVERIFY(d.enter(1, QStringLiteral("毛笔")));
        QVERIFY(d.enter(2, "mb"));
        QCOMPARE(d.focusName(), QString("Text1_4"));
        QVERIFY(d.enter(4, "6901234567893"));
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("条码校验位错误")});
        QCOMPARE(d.focusName(), QString("Text1_4"));
        QVERIFY(d.enter(4, "6901234567892"));
        QCOMPARE(d.prompter.last(), QStringLiteral("条码重复！商品 0101001 已使用此条码"));
        QCOMPARE(d.focusName(), QString("Text1_4"));
        d.box(4)->setText(" 96385074 ");
        QTest::keyClick(d.box(4), Qt::Key_Return);
        QCOMPARE(d.box(4)->text(), QString("96385074"));
        QCOMPARE(d.focusName(), QString("Text1_3"));
        QVERIFY(d.enter(3, QStringLiteral("支")));
        d.click("Save");
        QCOMPARE(d.prompter.texts().size(), 2);
        QCOMPARE(d.text("SELECT sptm FROM spzd WHERE headcode='0101003'"), QString("96385074"));
        // An item stored without one holds none (NULL): any number of items may have none.
        QVERIFY(d.db.conn().scalar("SELECT sptm FROM spzd WHERE headcode='0101002'").isNull());
    }

    // The rules refuse a barcode another item has on storing and on changing, whatever the window did.
    void storingAndChangingKeepBarcodesUnique() {
        DictDriver d(DictionaryKind::goods());
        goods(d);
        CodeDictionary rules(d.db.conn(), DictionaryKind::goods(), d.db.session().spkm_struct);
        CodeDictionary::Values v{{"headcode", "0101002"}, {"name", QStringLiteral("钢笔")}, {"spdw", QStringLiteral("支")},
                                 {"sptm", "6901234567892"}};
        auto r = rules.update("0101002", v);
        QVERIFY(r);
        QCOMPARE(r->text, QStringLiteral("条码重复！商品 0101001 已使用此条码"));
        QCOMPARE(r->field, 4);
        v["sptm"] = "036000291453";
        QCOMPARE(rules.update("0101002", v).value_or(Refusal{}).text, QStringLiteral("条码校验位错误"));
        v["sptm"] = "036000291452";
        QVERIFY(!rules.update("0101002", v));
        // The item keeps its own barcode when changed otherwise.
        v["name"] = QStringLiteral("金笔");
        QVERIFY(!rules.update("0101002", v));
        v = {{"headcode", "0101004"}, {"name", QStringLiteral("圆珠笔")}, {"spdw", QStringLiteral("支")}, {"sptm", "036000291452"}};
        QCOMPARE(rules.store(v).value_or(Refusal{}).text, QStringLiteral("条码重复！商品 0101002 已使用此条码"));
        QCOMPARE(d.count("SELECT count(*) FROM spzd WHERE headcode='0101004'"), 0);
    }

    // In-store codes: one item, or every item of a category that has none, in code order; each unique,
    // the serials going on from the highest in-store code stored; logged.
    void inStoreCodesForAnItemOrACategory() {
        DictDriver d(DictionaryKind::goods());
        goods(d);
        d.db.conn().exec("UPDATE spzd SET sptm='2000000000053' WHERE headcode='0201001'");  // serial 5
        QList<GivenBarcode> given;
        QVERIFY(!GoodsBarcodes::giveInStore(d.db.session(), "01", &given));
        QCOMPARE(given.size(), 2);
        QCOMPARE(given[0].headcode, QString("0101002"));
        QCOMPARE(given[0].barcode, QString("2000000000060"));
        QCOMPARE(given[1].headcode, QString("0102001"));
        QCOMPARE(given[1].barcode, QString("2000000000077"));
        QCOMPARE(d.text("SELECT sptm FROM spzd WHERE headcode='0101001'"), QString("6901234567892"));  // kept
        QCOMPARE(d.count("SELECT count(*) FROM czyrz WHERE czyxm=?", {QStringLiteral("生成条码 01（2 个商品）")}), 1);
        QVERIFY(!GoodsBarcodes::giveInStore(d.db.session(), "01", &given));
        QVERIFY(given.isEmpty());
        QCOMPARE(GoodsBarcodes::giveInStore(d.db.session(), "09", &given).value_or(Refusal{}).text, QStringLiteral("商品编码错误"));
    }

    // 条码 in the goods window, clicked: the shown item gets one; an item with one is told so.
    void barcodeKeyOfTheGoodsWindow() {
        DictDriver d(DictionaryKind::goods());
        goods(d);
        d.open();
        d.w->findChild<QTableView*>("daGridDy")->selectRow(3);  // 0101002
        QCOMPARE(d.box(0)->text(), QString("0101002"));
        d.click("Barcode");
        QCOMPARE(d.prompter.texts(), (QStringList{QStringLiteral("为商品 0101002 生成店内条码？"), QStringLiteral("已生成条码 1 个")}));
        QCOMPARE(d.box(4)->text(), QString("2000000000015"));
        d.prompter.clear();
        d.click("Barcode");
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("当前商品已有条码")});
    }

    // The one goods look-up of every goods box: a barcode first (blanks dropped), active items only.
    void everyGoodsBoxFindsABarcode() {
        DictDriver d(DictionaryKind::goods());
        goods(d);
        Connection& c = d.db.conn();
        GoodsLookup g = lookupGoods(c, " 6901234567892");
        QCOMPARE(int(g.found), int(GoodsLookup::Found::Barcode));
        QCOMPARE(g.headcode, QString("0101001"));
        QCOMPARE(g.unit, QStringLiteral("支"));
        QCOMPARE(findGoodsForQuery(c, "6901234567892").value(0, "headcode").toString(), QString("0101001"));
        QCOMPARE(int(lookupGoods(c, "6901234567893").found), int(GoodsLookup::Found::None));
        c.exec("UPDATE spzd SET sptm='AB-1' WHERE headcode='0101'");  // a category: no goods item
        QVERIFY(findGoodsByBarcode(c, "AB-1").isEmpty());
    }
};

QTEST_MAIN(TestBarcodes)
#include "test_barcodes.moc"
