#include "exportdriver.h"
#include "datafiles.h"
#include "oddfiles.h"

#include "core/terms/dictionarykind.h"
#include "exchange/sheetreader.h"
#include "sheetfile.h"
#include "fixtures/testdb.h"
#include "masterdata/codedictionarywindow.h"
#include "masterdata/openingbalancewindow.h"
#include "store/connection.h"
#include "widgets/importdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

QStringList previewRow(const QTableView* g, int r) {
    QStringList out;
    for (int c = 0; c < g->model()->columnCount(); ++c) out << g->model()->index(r, c).data().toString();
    return out;
}

// A file of the bytes in the folder; its path (empty when it cannot be written).
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString file = dir.filePath(name);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return file;
}

// The import dialog's answer: its summary and whether it offers to import anything noted, then 取消.
void cancelPreview(RecordingPrompter& p, QString* summary, bool* canImport) {
    p.dialogs["Frm_import"] = [summary, canImport](QDialog& d) {
        *summary = d.findChild<QLabel*>("LblSummary")->text();
        *canImport = d.findChild<QPushButton*>("CmdImport")->isEnabled() || d.findChild<QPushButton*>("CmdGoodRows")->isEnabled();
        QTest::mouseClick(d.findChild<QPushButton*>("CmdCancel"), Qt::LeftButton);
        return d.result();
    };
}

}  // namespace

// 数据导入 in the windows: the key asks for the file, the preview lists every row's fate, nothing is
// written before 导入, the window shows the new entries afterwards.
class TestImportWindows : public QObject {
    Q_OBJECT

private slots:
    // The goods window: a bad file shows every refused value and 导入 stays disabled; 取消 writes nothing.
    // The good file goes in with 导入 and the list shows it.
    void goodsWindow() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        RecordingPrompter p;
        CodeDictionaryWindow w(db.session(), DictionaryKind::goods());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAction* import = w.action("Import");
        QVERIFY(import && import->isVisible());
        QCOMPARE(import->toolTip(), QStringLiteral("数据导入"));

        const int before = db.conn().scalar("SELECT count(*) FROM spzd").toInt();
        QStringList seen;
        bool importEnabled = true;
        p.files = {data("goods-bad.xlsx")};
        p.dialogs["Frm_import"] = [&](QDialog& d) {
            auto* dialog = qobject_cast<ImportDialog*>(&d);
            const QTableView* g = dialog->previewGrid();
            for (int r = 0; r < g->model()->rowCount(); ++r) seen << previewRow(g, r).join('|');
            importEnabled = d.findChild<QPushButton*>("CmdImport")->isEnabled();
            QTest::mouseClick(d.findChild<QPushButton*>("CmdCancel"), Qt::LeftButton);
            return d.result();
        };
        QVERIFY(clickToolbarAction(w, "Import"));
        QVERIFY(!importEnabled);
        // 0901010's parent is not there yet: the good rows of the file depend on goods-utf8-bom.csv.
        QVERIFY(seen.contains("第 3 行|拒绝|商品编码|09019|2、4、7 位的编码（级别长度 2-2-3）"));
        QVERIFY(seen.contains("第 8 行|拒绝|计量单位||计量单位不能为空"));
        QVERIFY(seen.contains("第 11 行|拒绝|商品编码|0901 16|编码只能由数字和字母组成"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd").toInt(), before);

        QString summary;
        p.files = {data("goods-libreoffice.xlsx")};
        p.dialogs["Frm_import"] = [&](QDialog& d) {
            summary = d.findChild<QLabel*>("LblSummary")->text();
            QTest::mouseClick(d.findChild<QPushButton*>("CmdImport"), Qt::LeftButton);
            return d.result();
        };
        QVERIFY(clickToolbarAction(w, "Import"));
        QCOMPARE(summary, QStringLiteral("新增 12 条，修改 0 条，拒绝 0 条"));
        QCOMPARE(p.last(), QStringLiteral("已导入商品 12 条"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd").toInt(), before + 12);
        const Shown shown = shownCells(w.fullGrid());
        bool listed = false;
        for (const QStringList& row : shown.rows) listed = listed || row.value(0) == QLatin1String("0902005");
        QVERIFY(listed);
    }

    // A file longer than the plans kept in memory: the preview lists the refused rows far down the file
    // alone, every row once 只显示拒绝的行 is cleared; 只导入正确的行 writes every other row with its own values.
    void longFile() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        RecordingPrompter p;
        CodeDictionaryWindow w(db.session(), DictionaryKind::goods());
        w.show();
        QByteArray text = "商品编码,商品名称,计量单位,商品销售价\n90,长文件类别,,\n";
        int line = 3;  // the file's next row number
        QStringList bad;
        for (int b = 1; b <= 30; ++b) {
            const QByteArray sub = "90" + QByteArray::number(b).rightJustified(2, '0');
            text += sub + ",小类" + sub + ",,\n";
            ++line;
            for (int c = 1; c <= 100; ++c, ++line) {
                const QByteArray code = sub + QByteArray::number(c).rightJustified(3, '0');
                const bool refused = line % 997 == 0;
                if (refused) bad << QStringLiteral("第 %1 行|拒绝|商品名称||商品名称不能为空").arg(line);
                text += code + "," + (refused ? QByteArray() : "商品" + code) + ",个," + QByteArray::number(c) + ".5\n";
            }
        }
        QTemporaryDir dir;
        const QString file = writeFile(dir, "long.csv", text);
        QVERIFY(!file.isEmpty());
        QCOMPARE(bad.size(), 3);
        QStringList refusedOnly, seen;
        QString summary;
        p.files = {file};
        p.dialogs["Frm_import"] = [&](QDialog& d) {
            auto* dialog = qobject_cast<ImportDialog*>(&d);
            const QTableView* g = dialog->previewGrid();
            for (int r = 0; r < g->model()->rowCount(); ++r) refusedOnly << previewRow(g, r).join('|');
            QTest::mouseClick(dialog->refusedOnlyBox(), Qt::LeftButton);
            for (int r = 0; r < g->model()->rowCount(); ++r) seen << previewRow(g, r).join('|');
            summary = dialog->summary()->text();
            QTest::mouseClick(d.findChild<QPushButton*>("CmdGoodRows"), Qt::LeftButton);
            return d.result();
        };
        QVERIFY(clickToolbarAction(w, "Import"));
        QCOMPARE(summary, QStringLiteral("新增 3028 条，修改 0 条，拒绝 3 条"));
        QCOMPARE(refusedOnly, bad);
        QCOMPARE(seen.size(), 3031);
        for (const QString& b : bad) QVERIFY2(seen.contains(b), qPrintable(b));
        QCOMPARE(seen.last(), QStringLiteral("第 3032 行|新增||9030100 商品9030100|"));
        QCOMPARE(p.last(), QStringLiteral("已导入商品 3028 条"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd WHERE headcode LIKE '90%'").toInt(), 3028);
        const RecordSet last = db.conn().query("SELECT name, spdw, spsj, zzbj FROM spzd WHERE headcode='9030100'");
        QCOMPARE(last.value(0, 0).toString(), QStringLiteral("商品9030100"));
        QCOMPARE(last.value(0, 1).toString(), QStringLiteral("个"));
        QCOMPARE(last.value(0, 2).toDouble(), 100.5);
        QCOMPARE(last.value(0, 3).toInt(), 1);
    }

    // A long file with no temporary folder to keep its rows' plans in: the dialog says why and offers
    // nothing to import.
    void noTemporaryFolder() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        RecordingPrompter p;
        CodeDictionaryWindow w(db.session(), DictionaryKind::goods());
        w.show();
        QByteArray text = "商品编码,商品名称,计量单位\n90,类别,\n";
        for (int b = 1; b <= 5; ++b) {
            const QByteArray sub = "900" + QByteArray::number(b);
            text += sub + ",小类,\n";
            for (int c = 1; c <= 999; ++c) text += sub + QByteArray::number(c).rightJustified(3, '0') + ",商品,个\n";
        }
        QTemporaryDir dir;
        const QString file = writeFile(dir, "long.csv", text);
        QVERIFY(!file.isEmpty());
        const QByteArray old = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/proc");  // there, not even root makes a file
        QString summary;
        bool canImport = true;
        p.files = {file};
        cancelPreview(p, &summary, &canImport);
        const bool clicked = clickToolbarAction(w, "Import");
        if (old.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", old);
        QVERIFY(clicked);
        QVERIFY2(summary.startsWith(QStringLiteral("导入用的临时文件无法建立：")), qPrintable(summary));
        QVERIFY(!canImport);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd WHERE headcode LIKE '90%'").toInt(), 0);
    }

    // A file the reader refuses (a cell reference far past the last column, a byte that breaks the
    // package) is said in Chinese through the message helper; the dialog offers nothing to import and the
    // program goes on.
    void unreadableFile() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        RecordingPrompter p;
        CodeDictionaryWindow w(db.session(), DictionaryKind::goods());
        w.show();
        QTemporaryDir dir;
        const QString file = dir.filePath("fx.xlsx");
        QVERIFY(writeZip(file, bookParts(goodsWithCell("FXSHRXX2"))));
        QString summary;
        bool canImport = true;
        p.files = {file};
        cancelPreview(p, &summary, &canImport);
        QVERIFY(clickToolbarAction(w, "Import"));
        const QString said = QStringLiteral("文件已损坏（fx.xlsx：单元格 FXSHRXX2 超出工作表的最后一列 XFD），没有导入任何数据");
        QCOMPARE(p.last(), said);
        QVERIFY(!canImport);
        QVERIFY2(summary.contains(QStringLiteral("没有导入任何数据")), qPrintable(summary));
    }

    // 更新已有记录 turns a refused existing entry into 修改 with old → new; a column mapped away is named
    // when it is required.
    void updateAndMapping() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        RecordingPrompter p;
        CodeDictionaryWindow w(db.session(), DictionaryKind::departments());
        w.show();
        QTemporaryDir dir;
        const QString file = writeFile(dir, "dept.csv", "code,名称,部门类别\n0201,新仓库,仓库\n");
        QVERIFY(!file.isEmpty());
        const QString old = db.conn().scalar("SELECT name FROM bmzd WHERE bmcode='0201'").toString();
        QStringList fates;
        QString missing;
        p.files = {file};
        p.dialogs["Frm_import"] = [&](QDialog& d) {
            auto* dialog = qobject_cast<ImportDialog*>(&d);
            fates << previewRow(dialog->previewGrid(), 0).join('|');
            dialog->updateBox()->setChecked(true);
            fates << previewRow(dialog->previewGrid(), 0).join('|');
            auto* nameBox = dialog->mappingGrid()->findChild<QComboBox*>("CmbMap_1");
            nameBox->setCurrentIndex(0);
            missing = dialog->summary()->text();
            nameBox->setCurrentIndex(2);
            QTest::mouseClick(d.findChild<QPushButton*>("CmdImport"), Qt::LeftButton);
            return d.result();
        };
        QVERIFY(clickToolbarAction(w, "Import"));
        QCOMPARE(fates, (QStringList{"第 2 行|拒绝|部门编码|0201|新的编码（编码已存在；勾选“更新已有记录”才修改）",
                                     "第 2 行|修改||0201 新仓库|部门名称：" + old + " → 新仓库"}));
        QCOMPARE(missing, QStringLiteral("缺少必需的列：部门名称"));
        QCOMPARE(db.conn().scalar("SELECT name FROM bmzd WHERE bmcode='0201'").toString(), QStringLiteral("新仓库"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='数据导入 部门 1 条'").toInt(), 1);
    }

    // A code another operator adds between the preview and 导入: 导入 says so and writes nothing, and the
    // preview, checked again, shows the row refused.
    void changedBetweenPreviewAndImport() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        RecordingPrompter p;
        CodeDictionaryWindow w(db.session(), DictionaryKind::departments());
        w.show();
        QTemporaryDir dir;
        const QString file = writeFile(dir, "dept.csv", "部门编码,部门名称,部门类别\n0299,新仓库,2\n");
        QVERIFY(!file.isEmpty());
        QStringList fates;
        bool importEnabled = true;
        p.files = {file};
        p.dialogs["Frm_import"] = [&](QDialog& d) {
            auto* dialog = qobject_cast<ImportDialog*>(&d);
            fates << previewRow(dialog->previewGrid(), 0).join('|');
            db.connect()->exec("INSERT INTO bmzd(bmcode, name, cg, bmsm, point_h, zzbj, used_tag) VALUES "
                               "('0299', '别人的仓库', 2, '仓库', 2, 1, 0)");
            QTest::mouseClick(d.findChild<QPushButton*>("CmdImport"), Qt::LeftButton);
            fates << previewRow(dialog->previewGrid(), 0).join('|');
            importEnabled = d.findChild<QPushButton*>("CmdImport")->isEnabled();
            QTest::mouseClick(d.findChild<QPushButton*>("CmdCancel"), Qt::LeftButton);
            return d.result();
        };
        QVERIFY(clickToolbarAction(w, "Import"));
        QCOMPARE(p.texts(), QStringList{"数据在检查后已被其他操作员修改，未导入任何数据，请重新检查：第 2 行 部门编码：“0299” —— "
                                        "新的编码（已被其他操作员增加）"});
        QCOMPARE(fates, (QStringList{"第 2 行|新增||0299 新仓库|",
                                     "第 2 行|拒绝|部门编码|0299|新的编码（编码已存在；勾选“更新已有记录”才修改）"}));
        QVERIFY(!importEnabled);
        QCOMPARE(db.conn().scalar("SELECT name FROM bmzd WHERE bmcode='0299'").toString(), QStringLiteral("别人的仓库"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm LIKE '数据导入%'").toInt(), 0);
    }

    // The opening balances' Go key: a file without a store column fills the chosen store's lines.
    void openingGoKey() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        RecordingPrompter p;
        db.conn().exec("DELETE FROM spye WHERE headcode='0101003'");
        OpeningBalanceWindow w(db.session());
        w.show();
        auto* stores = w.findChild<QComboBox*>("cmbcode");
        const QString store = w.department();
        QVERIFY(!store.isEmpty());
        QTemporaryDir dir;
        const QString file = writeFile(dir, "opening.csv", "商品编码,数量,单价\n0101003,4,2.5\n");
        QVERIFY(!file.isEmpty());
        p.files = {file};
        QString shown;
        p.dialogs["Frm_import"] = [&](QDialog& d) {
            shown = previewRow(qobject_cast<ImportDialog*>(&d)->previewGrid(), 0).join('|');
            QTest::mouseClick(d.findChild<QPushButton*>("CmdImport"), Qt::LeftButton);
            return d.result();
        };
        QVERIFY(clickToolbarAction(w, "Go"));
        QCOMPARE(p.last(), QStringLiteral("已导入期初数据 1 条"));
        // The preview names the store and the goods item of the row.
        const QString storeName = db.conn().scalar("SELECT name FROM bmzd WHERE bmcode=?", {store}).toString();
        const QString goodsName = db.conn().scalar("SELECT name FROM spzd WHERE headcode='0101003'").toString();
        QVERIFY(!storeName.isEmpty() && !goodsName.isEmpty());
        QCOMPARE(shown, QStringLiteral("第 2 行|新增||%1 %2 / 0101003 %3|").arg(store, storeName, goodsName));
        QCOMPARE(db.conn().scalar("SELECT amount FROM spye WHERE headcode='0101003' AND ckcode=?", {store}).toDouble(), 10.0);
        QVERIFY(stores->count() > 0);
    }

    // 导出模板 from the key's menu: the headings and the example row, which the import maps to itself.
    void templateFromMenu() {
        TestDb db;
        RecordingPrompter p;
        CodeDictionaryWindow w(db.session(), DictionaryKind::suppliers());
        QTemporaryDir dir;
        const QString file = dir.filePath("template.xlsx");
        p.files = {file};
        QAction* templ = w.action("Import")->menu()->findChild<QAction*>("ImportTemplate");
        QVERIFY(templ);
        templ->trigger();
        exchange::SheetRows rows;
        QString error;
        QVERIFY2(test::readWhole(file, &rows, &error), qPrintable(error));
        QVERIFY(rows.rows.contains(QStringList{"单位编码", "单位名称", "单位类型", "简码", "电话", "移动电话", "传呼",
                                                "地址", "法人代表", "帐号", "税号"}));
        QCOMPARE(rows.rows.last().value(2), QStringLiteral("01"));
    }
};

QTEST_MAIN(TestImportWindows)
#include "test_importwindows.moc"
