// Goods and shelf labels: which labels a print makes, where each stands on its medium, and the printed
// symbols read back by an independent reader (zbarimg over the PDF's pages rendered by pdftoppm).
#include "core/dictionaries/goodslabels.h"
#include "core/session/session.h"
#include "fixtures/testdb.h"
#include "labelreader.h"
#include "masterdata/codedictionarywindow.h"
#include "printing/labeldialog.h"
#include "printing/labelprint.h"
#include "printing/reportpreview.h"
#include "widgets/helpmanual.h"
#include "voucher/voucherwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

using namespace tv;
using namespace tv::report;
using namespace tv::test;

namespace {

QDateTime now() { return QDateTime(QDate(2026, 12, 13), QTime(10, 0)); }

}  // namespace

class TestLabels : public QObject {
    Q_OBJECT
private slots:
    // The labels of goods, a category and a voucher's lines: one per item, per line or per unit; a code no
    // entry has is named.
    void whichLabels() {
        TestDb db(now(), true);
        QStringList unknown;
        const QList<GoodsLabel> some = GoodsLabels::ofGoods(db.conn(), {"0101001", "0401001", "0999", "0101002"}, &unknown);
        QCOMPARE(unknown, QStringList{"0999"});
        QCOMPARE(some.size(), 3);
        QCOMPARE(some[0].symbolText(), QString("6901234567014"));
        QCOMPARE(some[1].symbolText(), QString("ST-3.5"));
        QCOMPARE(some[2].symbolText(), QString("0101002"));  // no barcode: its goods code
        QCOMPARE(some[0].name, QStringLiteral("A4复印纸"));
        QCOMPARE(some[0].unit, QStringLiteral("包"));
        QVERIFY(GoodsLabels::ofGoods(db.conn(), {"0101"}, nullptr) == GoodsLabels::ofCategory(db.conn(), "0101"));
        QCOMPARE(GoodsLabels::ofCategory(db.conn(), "0101").size(),
                 db.conn().scalar("SELECT count(*) FROM spzd WHERE zzbj=1 AND headcode LIKE '0101%'").toInt());

        QList<VoucherLine> lines(3);
        lines[0].headcode = "0101001";
        lines[0].ckcode = "0201";
        lines[0].count = 2.5;
        lines[1].headcode = "0201001";
        lines[1].deptName = QStringLiteral("教学楼分库");
        lines[1].count = 1;
        // lines[2]: an empty line
        QCOMPARE(GoodsLabels::ofVoucherLines(db.conn(), lines, false).size(), 2);
        const QList<GoodsLabel> perUnit = GoodsLabels::ofVoucherLines(db.conn(), lines, true);
        QCOMPARE(perUnit.size(), 4);  // 2.5 is three units
        QCOMPARE(perUnit[0].store, QStringLiteral("总仓库"));
        QCOMPARE(perUnit[3].store, QStringLiteral("教学楼分库"));
    }

    // Where the labels stand: a roll one a page; a sheet row by row from the starting position, each
    // label copied; the texts of a goods and a shelf label.
    void labelsOnTheirMedium() {
        TestDb db(now(), true);
        const QList<GoodsLabel> labels = GoodsLabels::ofGoods(db.conn(), {"0101001", "0101002"}, nullptr);
        LabelOptions o;
        o.company = QStringLiteral("青石县实验小学");
        o.layout = "40x30";
        PagePlan roll = labelPlan(labels, o);
        QCOMPARE(roll.pageCount(), 2);
        QCOMPARE(roll.pageSize, QSize(2268, 1701));  // 40 x 30 mm in twips
        QCOMPARE(roll.textsOf(0, "company"), QStringList{QStringLiteral("青石县实验小学")});
        QCOMPARE(roll.textsOf(0, "name"), QStringList{QStringLiteral("A4复印纸")});
        QCOMPARE(roll.textsOf(0, "info"), QStringList{QStringLiteral("编码 0101001  单位 包")});
        QCOMPARE(roll.textsOf(0, "spec"), QStringList{QStringLiteral("规格 70克 500张")});
        const PlanItem* bars = roll.find(0, "barcode");
        QVERIFY(bars && bars->type == PlanItem::Type::Symbol);
        QCOMPARE(bars->text, QString("6901234567014"));
        QVERIFY(!roll.find(0, "qr"));
        QVERIFY(roll.find(0, "name")->rect.bottom() <= bars->rect.top());
        QVERIFY(bars->rect.right() <= 2268 && bars->rect.bottom() <= 1701);

        o.layout = "a4-3x8";
        o.start = 5;  // second row, middle
        o.copies = 10;
        o.qr = true;
        const PagePlan sheet = labelPlan(labels, o);
        QCOMPARE(sheet.pageCount(), 1);  // 20 labels from position 5: up to 24
        const LabelLayout& a4 = *LabelLayout::byWord("a4-3x8");
        auto inLabel = [&](const PlanItem* it, int slot) {
            const QRectF r = a4.labelRect(slot);
            const double mm = 1440 / 25.4;
            return it && it->rect.left() >= r.left() * mm && it->rect.right() <= r.right() * mm && it->rect.top() >= r.top() * mm &&
                   it->rect.bottom() <= r.bottom() * mm;
        };
        QVERIFY(inLabel(sheet.find(0, "barcode", 0), 4));
        QVERIFY(inLabel(sheet.find(0, "barcode", 19), 23));
        QCOMPARE(sheet.find(0, "barcode", 9)->text, QString("6901234567014"));  // the tenth copy
        QCOMPARE(sheet.find(0, "barcode", 10)->text, QString("0101002"));
        QCOMPARE(sheet.find(0, "qr", 0)->text, QString("0101001"));
        o.copies = 11;  // one more: a second sheet, from its first position
        const PagePlan two = labelPlan(labels, o);
        QCOMPARE(two.pageCount(), 2);
        QVERIFY(inLabel(two.find(1, "barcode", 21), 1));

        o.kind = LabelKind::Shelf;
        QList<GoodsLabel> shelf = labels;
        shelf[0].store = QStringLiteral("总仓库");
        o.copies = 1;
        const PagePlan shelves = labelPlan(shelf, o);
        QCOMPARE(shelves.textsOf(0, "store").first(), QStringLiteral("仓库：总仓库"));
        QVERIFY(shelves.textsOf(0, "company").isEmpty());
        QVERIFY(!shelves.find(0, "qr"));
        LabelOptions unknown;
        unknown.layout = "a5";
        QVERIFY(labelPlan(labels, unknown).pages.isEmpty());
    }

    // The printed symbols read back: EAN-13, EAN-8, UPC-A as the barcode is, Code 128 for a text and for
    // an item without a barcode (its goods code), and the QR codes; on a roll and on both sheets.
    void printedBarcodesReadBack_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("qr");
        QTest::newRow("40x30") << "40x30" << false;
        QTest::newRow("50x30 qr") << "50x30" << true;
        QTest::newRow("a4-3x8 qr") << "a4-3x8" << true;
        QTest::newRow("a4-3x11") << "a4-3x11" << false;
    }
    void printedBarcodesReadBack() {
        QFETCH(QString, layout);
        QFETCH(bool, qr);
        TestDb db(now(), true);
        db.conn().exec("UPDATE spzd SET sptm='96385074' WHERE headcode='0101003'");
        db.conn().exec("UPDATE spzd SET sptm='036000291452' WHERE headcode='0101004'");
        const QStringList codes{"0101001", "0101002", "0101003", "0101004", "0401001"};
        const QList<GoodsLabel> labels = GoodsLabels::ofGoods(db.conn(), codes, nullptr);
        LabelOptions o;
        o.layout = layout;
        o.qr = qr;
        o.company = db.session().params.sys_company;
        QTemporaryDir dir;
        const QString pdf = dir.filePath("labels.pdf");
        QVERIFY(exportLabelsPdf(labels, o, pdf));
        int pages = 0;
        QStringList expected{"6901234567014", "0101002", "96385074", "036000291452", "ST-3.5"};
        if (qr) expected << codes;
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(decoded(pdf, &pages), expected);
        QCOMPARE(pages, LabelLayout::byWord(layout)->isSheet() ? 1 : 5);
    }

    // 标签 in a voucher window: shelf labels of the lines as the grid shows them, one per unit received,
    // each naming its line's store; previewed.
    void voucherLabelsPerUnit() {
        TestDb db(now(), true);
        RecordingPrompter prompter;
        VoucherWindow w(db.session(), VoucherKind::stockIn());
        w.resize(1000, 600);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* grid = w.findChild<QTableWidget*>("flRunWay");
        const QStringList cells{"", "0101001", QStringLiteral("A4复印纸"), "0201", QStringLiteral("总仓库"), QStringLiteral("包"), "2"};
        for (int c = 0; c < cells.size(); ++c) grid->setItem(1, c, new QTableWidgetItem(cells[c]));
        prompter.dialogs["frmLabelPrint"] = [](QDialog& d) {
            auto* layout = d.findChild<QComboBox*>("cmbLayout");
            layout->setCurrentIndex(layout->findData("50x30"));
            d.findChild<QComboBox*>("cmbKind")->setCurrentIndex(1);
            d.findChild<QComboBox*>("cmbPerUnit")->setCurrentIndex(1);
            if (d.findChild<QComboBox*>("cmbStore")->isVisible()) return int(QDialog::Rejected);  // the lines' own stores
            QTest::mouseClick(d.findChild<QPushButton*>("cmdPreview"), Qt::LeftButton);
            return d.result();
        };
        QWidget* button = w.findChild<QToolBar*>("Toolbar1")->widgetForAction(w.findChild<QAction*>("labels"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ReportPreview* preview = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ReportPreview*>(t)) preview = p;
        QVERIFY(preview);
        QCOMPARE(preview->plan().pageCount(), 2);
        QCOMPARE(preview->plan().pageSize, QSize(2835, 1701));
        QCOMPARE(preview->plan().textsOf(1, "store"), QStringList{QStringLiteral("仓库：总仓库")});
        QCOMPARE(preview->plan().find(1, "barcode")->text, QString("6901234567014"));
        preview->close();
    }

    // 标签 in the goods window: the dialog (its choices remembered) writes the PDF of the shown category's
    // goods; F1 in it has its section.
    void goodsWindowLabelsToPdf() {
        TestDb db(now(), true);
        RecordingPrompter prompter;
        QTemporaryDir dir;
        CodeDictionaryWindow w(db.session(), DictionaryKind::goods());
        w.resize(1000, 520);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* left = w.findChild<QTableView*>("daGridDy");
        int row = -1;
        for (int r = 0; r < left->model()->rowCount(); ++r)
            if (left->model()->index(r, 0).data().toString().trimmed() == "0402") row = r;
        QVERIFY(row >= 0);
        left->selectRow(row);
        QCOMPARE(w.box(0)->text(), QString("0402"));
        QStringList seen;
        prompter.dialogs["frmLabelPrint"] = [&](QDialog& d) {
            auto* layout = d.findChild<QComboBox*>("cmbLayout");
            seen << layout->currentData().toString();
            layout->setCurrentIndex(layout->findData("a4-3x11"));
            d.findChild<QSpinBox*>("spinStart")->setValue(31);
            QTest::mouseClick(d.findChild<QPushButton*>("cmdPdf"), Qt::LeftButton);
            return d.result();
        };
        prompter.files = {dir.filePath("0402.pdf")};
        auto* bar = w.findChild<QToolBar*>("Toolbar");
        QWidget* button = bar->widgetForAction(w.action("Labels"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(prompter.messages.isEmpty(), qPrintable(prompter.texts().join('|')));
        QVERIFY(QFileInfo::exists(dir.filePath("0402.pdf")));
        QStringList expected;
        for (const GoodsLabel& l : GoodsLabels::ofCategory(db.conn(), "0402")) expected << l.symbolText();
        expected.removeDuplicates();
        expected.sort();
        int pages = 0;
        QCOMPARE(decoded(dir.filePath("0402.pdf"), &pages), expected);
        QCOMPARE(pages, 2);  // from the 31st place of 33: three on the first sheet, two on the second
        prompter.files = {dir.filePath("again.pdf")};
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), QString("a4-3x11"));  // the layout chosen before
        QCOMPARE(HelpManual::section("frmLabelPrint"), QString("labels"));
    }
};

QTEST_MAIN(TestLabels)
#include "test_labels.moc"
