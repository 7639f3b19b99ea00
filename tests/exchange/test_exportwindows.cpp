#include "exportdriver.h"
#include "reports/reportdata.h"

#include "admin/operatorlogwindow.h"
#include "core/terms/dictionarykind.h"
#include "core/session/oplog.h"
#include "core/terms/voucherkind.h"
#include "core/reports/vouchersummary.h"
#include "masterdata/codedictionarywindow.h"
#include "masterdata/openingbalancewindow.h"
#include "reports/stockalertswindow.h"
#include "reports/stockbalancewindow.h"
#include "widgets/recordsetmodel.h"
#include "reports/summaryresultwindow.h"
#include "reports/voucherquerywindow.h"
#include "voucher/voucherwindow.h"
#include "widgets/childwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProgressDialog>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

using namespace tv;
using namespace tv::test;

namespace {

const QString kStamp = QStringLiteral("操作员：system  导出时间：2026-12-13 10:00:00");

void showAndActivate(QWidget& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
}

// A grid whose rows come slowly, as a large result read from a server does: the export takes seconds.
class SlowModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return 4000; }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (i.column() == 0) QThread::usleep(1000);
        return i.column() == 0 ? QStringLiteral("%1").arg(i.row(), 5, 10, QLatin1Char('0')) : QString::number(i.row());
    }
    QVariant headerData(int s, Qt::Orientation, int role) const override {
        return role == Qt::DisplayRole ? QVariant(s == 0 ? QStringLiteral("编码") : QStringLiteral("数量")) : QVariant();
    }
};

class SlowWindow : public ChildWindow, public ExportSource {
public:
    explicit SlowWindow(Session& s) : ChildWindow(s, QStringLiteral("Frm_slow"), QStringLiteral("大表")) {
        auto* bar = new QToolBar(this);
        m_grid = new QTableView(this);
        m_grid->setModel(&m_model);
        ExportAction::create(this, this, bar);
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(bar);
        lay->addWidget(m_grid);
    }
    QString exportTitle() const override { return QStringLiteral("大表"); }
    ExportView exportView() const override {
        ExportView v;
        v.grid = m_grid;
        v.kinds = {{0, exchange::CellKind::Code}, {1, exchange::CellKind::Number}};
        return v;
    }

private:
    SlowModel m_model;
    QTableView* m_grid;
};

}  // namespace

class TestExportWindows : public QObject {
    Q_OBJECT

private slots:
    // The query result of losses: title block, the columns as shown (the hidden one left out), dates as
    // dates, figures as numbers, the totals under their columns; by the toolbar key to .xlsx, by Ctrl+E to
    // a GB18030 CSV that reads back cell by cell.
    void queryResult() {
        TestDb db;
        addReportData(db.conn());
        db.session().params.sys_company = QStringLiteral("华北实验学校");
        RecordingPrompter p;
        QueryResultWindow w(db.session());
        VoucherQuery::Filter f;
        f.kind = VoucherQuery::Kind::Loss;
        f.dateFrom = QStringLiteral("2026-12-01");
        f.dateTo = QStringLiteral("2026-12-31");
        f.store = QStringLiteral("");
        w.setResult(f);
        showAndActivate(w);
        const Shown shown = shownCells(w.grid());
        QCOMPARE(shown.headings.size(), 11);
        QCOMPARE(shown.rows.size(), 2);
        QStringList totals(11);
        totals[0] = QStringLiteral("合计");
        totals[5] = w.totalTexts()[1];  // as the window shows them below the grid
        totals[7] = w.totalTexts()[3];
        QCOMPARE(totals[5], QStringLiteral("3"));

        const QString xlsx = QDir(db.dir()).filePath("query.xlsx");
        answerExportDialog(p, xlsx);
        QVERIFY(clickToolbarAction(w, "Export"));
        QCOMPARE(p.texts(), QStringList());
        const ReadSheet s = readXlsx(xlsx);
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.sheets, QStringList{"单据查询"});
        const QList<QStringList> v = values(s);
        QCOMPARE(v[0], QStringList{"单据查询"});
        QCOMPARE(v[1], QStringList{"华北实验学校"});
        QCOMPARE(v[2], QStringList{"报损单  2026-12-01 至 2026-12-31"});
        QCOMPARE(v[3], QStringList{kStamp});
        // The grid's headings, each name preceded by its code.
        QStringList headings = shown.headings;
        headings.insert(4, QStringLiteral("部门编码"));
        headings.insert(3, QStringLiteral("商品编码"));
        QCOMPARE(v[4], headings);
        QCOMPARE(s.freeze, QString("A6"));
        ReadSheet cells = s;
        QString diff = takeCodeColumns(cells, 4, {kGoodsCode, kDepartmentCode}, db.conn(), true);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        diff = compareRows(cells, 5, shown.rows + QList<QStringList>{totals});
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(s.rows[5][0].type, QString("datetime"));
        QCOMPARE(s.rows[5][0].value, QString("2026-12-06"));
        QCOMPARE(s.rows[5][1].type, QString("str"));  // the voucher number as shown
        QVERIFY(s.rows[5][7].isNumber());
        QCOMPARE(s.rows[5][7].format, QString("0.00"));
        QVERIFY(s.rows[7][9].isNumber());
        QCOMPARE(s.rows[7][9].number(), 8.0);

        const QString csv = QDir(db.dir()).filePath("query.csv");
        answerExportDialog(p, csv, 1, 1);
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_E, Qt::ControlModifier);
        QString error;
        QList<QStringList> records = readCsv(csv, "gb18030", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The codes as in the .xlsx; without them the rows as the grid shows them.
        for (int r = 4; r < records.size(); ++r) {
            QCOMPARE(records[r].value(3), v.value(r).value(3));
            QCOMPARE(records[r].value(5), v.value(r).value(5));
            records[r].removeAt(5);
            records[r].removeAt(3);
        }
        QList<QStringList> expected{{"单据查询"}, {"华北实验学校"}, {"报损单  2026-12-01 至 2026-12-31"}, {kStamp}, shown.headings};
        expected << shown.rows << totals;
        QCOMPARE(records, expected);
        QFile raw(csv);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.peek(3).startsWith("\xEF\xBB\xBF"));
    }

    // The dictionaries' Go key is visible as 数据导出 and writes the full list: codes keep their zeros as
    // text, the stock limits are numbers.
    void dictionaries() {
        TestDb db;
        addReportData(db.conn());
        db.conn().exec("UPDATE spzd SET sp_max=120.5, sp_mix=10, sptm='036000291452' WHERE headcode='0101001'");
        RecordingPrompter p;
        for (const DictionaryKind* kind : {&DictionaryKind::goods(), &DictionaryKind::departments(), &DictionaryKind::suppliers()}) {
            CodeDictionaryWindow w(db.session(), *kind);
            showAndActivate(w);
            QAction* go = w.action("Go");
            QVERIFY(go->isVisible());
            QCOMPARE(go->toolTip(), QStringLiteral("数据导出 Ctrl+E"));
            QCOMPARE(go->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
            const QString file = QDir(db.dir()).filePath(kind->table + ".xlsx");
            answerExportDialog(p, file);
            QVERIFY(clickToolbarAction(w, "Go"));
            const ReadSheet s = readXlsx(file);
            QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
            QCOMPARE(s.sheets, QStringList{kind->caption});
            const Shown shown = shownCells(w.fullGrid());
            QVERIFY(!shown.rows.isEmpty());
            // The goods' 保质期限, which the list does not show, follows it: the file carries every field the
            // import reads.
            QStringList headings = shown.headings;
            QList<QStringList> rows = shown.rows;
            if (kind == &DictionaryKind::goods()) {
                headings << QStringLiteral("保质期限");
                const RecordSet rs = db.conn().query("SELECT spbzqx FROM spzd ORDER BY headcode");
                QCOMPARE(rs.rowCount(), rows.size());
                for (int r = 0; r < rs.rowCount(); ++r) {
                    rows[r] << (rs.value(r, 0).isNull() ? QString() : QString::number(rs.value(r, 0).toDouble()));
                    while (rows[r].size() < headings.size()) rows[r].insert(rows[r].size() - 1, QString());
                }
            }
            QCOMPARE(values(s)[3], headings);  // no company set: title, stamp, headings
            const QString diff = compareRows(s, 4, rows);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
            const int codeColumn = kind == &DictionaryKind::suppliers() ? 1 : 0;
            for (int r = 4; r < s.rows.size(); ++r) {
                QCOMPARE(s.rows[r][codeColumn].type, QString("str"));
                QVERIFY(s.rows[r][codeColumn].value.startsWith('0'));
            }
            if (kind == &DictionaryKind::goods()) {
                QCOMPARE(s.rows[4][0].value, QString("0101001"));
                QCOMPARE(s.rows[4][3].value, QString("036000291452"));  // the barcode, as text (its leading 0 kept)
                QCOMPARE(s.rows[4][3].type, QString("str"));
                QVERIFY(s.rows[4][8].isNumber());
                QCOMPARE(s.rows[4][8].number(), 120.5);
                QCOMPARE(s.rows[4][9].number(), 10.0);
            }
        }
    }

    // A query result of thousands of lines is written a range at a time, read again in the listed order:
    // every row lands in its place, across the edges of the ranges, as the grid shows it.
    void largeQueryInRanges() {
        TestDb db;
        addReportData(db.conn());
        QList<ReportLine> lines;
        for (int i = 0; i < 2600; ++i)
            lines << ReportLine{i % 3 ? "0101001" : "0101002", i % 2 ? "0201" : "0202", 1, double(i + 1), 0.5};
        addReportVoucher(db.conn(), "1", 20, "2026-12-20", true, "0101", "0101", lines);
        RecordingPrompter p;
        QueryResultWindow w(db.session());
        VoucherQuery::Filter f;
        f.dateFrom = QStringLiteral("2026-12-01");
        f.dateTo = QStringLiteral("2026-12-31");
        w.setResult(f);
        showAndActivate(w);
        const QString csv = QDir(db.dir()).filePath("large.csv");
        answerExportDialog(p, csv, 1);
        QVERIFY(clickToolbarAction(w, "Export"));
        QCOMPARE(p.texts(), QStringList());
        QList<QStringList> records = readCsv(csv, "utf-8-sig");
        const Shown shown = shownCells(w.grid());
        QCOMPARE(shown.rows.size(), 2603);
        const qsizetype first = records.size() - shown.rows.size();
        QCOMPARE(records.value(first - 1).mid(3, 8),
                 (QStringList{"商品编码", "商品名称", "供应商编码", "供应商", "部门编码", "部  门", "采购部门编码", "采购部门"}));
        // Each goods code is the code of the goods the row names; without the codes the rows are the grid's.
        QHash<QString, QString> goods;
        const RecordSet all = db.conn().query("SELECT headcode, name FROM spzd");
        for (int r = 0; r < all.rowCount(); ++r) goods.insert(all.value(r, 0).toString(), all.value(r, 1).toString());
        for (qsizetype r = first - 1; r < records.size(); ++r) {
            if (r >= first) QCOMPARE(goods.value(records[r][3]), records[r][4]);
            for (int c : {9, 7, 5, 3}) records[r].removeAt(c);
        }
        QCOMPARE(records.value(first - 1), shown.headings);
        QCOMPARE(records.mid(first), shown.rows);
    }

    // The other list and result windows: the sheet holds what the grid shows, under its title, with the
    // window's totals row, and the codes of what the grid names only by name, each the code of the name
    // beside it.
    void otherWindows() {
        TestDb db;
        addReportData(db.conn());
        log_open(db.session(), QStringLiteral("入库单"));
        log_close(db.session(), QStringLiteral("入库单"));
        RecordingPrompter p;
        struct Case {
            std::unique_ptr<ChildWindow> window;
            const QTableView* grid;
            QString key;
            QStringList totals;
            int minRows;
            // The code columns the file carries besides the grid's, each before the name it codes.
            QList<CodeColumn> codes = {};
        };
        std::vector<Case> cases;

        auto summary = std::make_unique<SummaryResultWindow>(db.session());
        VoucherQuery::Filter f;
        f.dateFrom = QStringLiteral("2026-12-01");
        f.dateTo = QStringLiteral("2026-12-31");
        summary->setResult(VoucherQuery::Kind::StockIn, VoucherSummary::compute(db.conn(), f),
                           {QStringLiteral("供应商"), {}, QStringLiteral("采购部门"), {}, f.dateFrom, f.dateTo});
        const QStringList summaryTotals{"合计", "", summary->totalBox(0)->text(), "", summary->totalBox(1)->text()};
        const QTableView* summaryGrid = summary->grid();
        cases.push_back({std::move(summary), summaryGrid, "Export", summaryTotals, 2, {kGoodsCode, kStoreCode}});

        auto balance = std::make_unique<StockBalanceWindow>(db.session());
        balance->departmentBox()->setEditText(QStringLiteral("总仓库"));
        balance->dateBox()->setText(QStringLiteral("2026-12-31"));
        balance->sfjc();
        QStringList balanceTotals{"合计"};
        for (int i = 0; i < 8; ++i) balanceTotals << balance->totalBox(i)->text();
        const QTableView* balanceGrid = balance->grid();
        // The grid names the goods: the file carries their codes first.
        cases.push_back({std::move(balance), balanceGrid, "Export", balanceTotals, 1, {kGoodsCode}});

        // An item below its minimum in the store that holds it: the grid shows the goods code, the file
        // the store's code too.
        db.conn().exec("UPDATE spzd SET sp_mix=1000 WHERE headcode='0101001'");
        auto alerts = std::make_unique<StockAlertsWindow>(db.session());
        const QTableView* alertsGrid = alerts->grid();
        cases.push_back({std::move(alerts), alertsGrid, "Export", {}, 1, {kStoreCode}});

        auto opening = std::make_unique<OpeningBalanceWindow>(db.session());
        const QTableView* openingGrid = opening->findChild<QTableView*>(QStringLiteral("DaGridLy"));
        // The list shows names; the file carries the goods code before them.
        cases.push_back({std::move(opening), openingGrid, "Export", {}, 0, {kGoodsCode}});

        auto log = std::make_unique<OperatorLogWindow>(db.session());
        const QTableView* logGrid = log->grid();
        cases.push_back({std::move(log), logGrid, "Export", {}, 1});

        auto voucher = std::make_unique<VoucherWindow>(db.session(), VoucherKind::stockIn());
        const QTableView* voucherGrid = voucher->findChild<QTableView*>(QStringLiteral("Gridhyda"));
        QVERIFY(voucherGrid);
        cases.push_back({std::move(voucher), voucherGrid, "Export", {}, 1});

        int n = 0;
        for (Case& c : cases) {
            const QString name = c.window->objectName();
            showAndActivate(*c.window);
            // A voucher window opens on a new voucher: 取消 brings its browse list of the stored ones.
            if (auto* v = qobject_cast<VoucherWindow*>(c.window.get())) v->runAction("cancel");
            const QString file = QDir(db.dir()).filePath(QStringLiteral("w%1.xlsx").arg(++n));
            answerExportDialog(p, file);
            QVERIFY2(clickToolbarAction(*c.window, c.key), qPrintable(name));
            QCOMPARE(p.texts(), QStringList());
            const ReadSheet s = readXlsx(file);
            QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
            auto* source = dynamic_cast<ExportSource*>(c.window.get());
            QCOMPARE(s.sheets, QStringList{source->exportTitle()});
            QCOMPARE(values(s)[0], QStringList{source->exportTitle()});
            const Shown shown = shownCells(c.grid);
            QVERIFY2(shown.rows.size() >= c.minRows, qPrintable(name));
            const int headingRow = int(s.rows.size() - shown.rows.size() - (c.totals.isEmpty() ? 1 : 2));
            QVERIFY2(headingRow >= 2, qPrintable(name));
            QCOMPARE(values(s)[headingRow - 1], QStringList{kStamp});
            ReadSheet cells = s;
            QString diff = takeCodeColumns(cells, headingRow, c.codes, db.conn(), !c.totals.isEmpty());
            QVERIFY2(diff.isEmpty(), qPrintable(name + ": " + diff));
            QCOMPARE(values(cells)[headingRow], shown.headings);
            QList<QStringList> expected = shown.rows;
            if (!c.totals.isEmpty()) expected << c.totals;
            diff = compareRows(cells, headingRow + 1, expected);
            QVERIFY2(diff.isEmpty(), qPrintable(name + ": " + diff));
            c.window->close();
        }
    }

    // A long export shows its progress with 取消: cancelled, no file is left (and an earlier file of the
    // name stays as it was only when the operator keeps it); the status bar says what happened.
    void progressCancelAndStatus() {
        TestDb db;
        RecordingPrompter p;
        QMainWindow main;
        auto* w = new SlowWindow(db.session());
        main.setCentralWidget(w);
        main.resize(600, 400);
        showAndActivate(main);

        const QString file = QDir(db.dir()).filePath("slow.csv");
        answerExportDialog(p, file, 1);
        bool sawProgress = false;
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, &main, [&] {
            auto* progress = main.findChild<QProgressDialog*>(QStringLiteral("Frm_exportProgress"));
            if (!progress || !progress->isVisible()) return;
            sawProgress = true;
            for (QPushButton* b : progress->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("取消")) QTest::mouseClick(b, Qt::LeftButton);
        });
        poll.start();
        QVERIFY(clickToolbarAction(*w, "Export"));
        poll.stop();
        QVERIFY(sawProgress);
        QCOMPARE(main.statusBar()->currentMessage(), QStringLiteral("导出已取消，未写入文件"));
        QCOMPARE(QDir(db.dir()).entryList({"slow*", ".slow*"}, QDir::Files | QDir::Hidden), QStringList());

        // Not cancelled: written, and the status bar names the file.
        answerExportDialog(p, file, 1);
        QVERIFY(clickToolbarAction(*w, "Export"));
        QCOMPARE(main.statusBar()->currentMessage(),
                 QStringLiteral("已导出 4000 行到 %1").arg(QDir::toNativeSeparators(file)));
        const QList<QStringList> records = readCsv(file, "utf-8-sig");
        QVERIFY(records.size() > 4001);
        QCOMPARE(records[records.size() - 4001], (QStringList{"编码", "数量"}));
        QCOMPARE(records[records.size() - 4000], (QStringList{"00000", "0"}));
        QCOMPARE(records.last(), (QStringList{"03999", "3999"}));

        // The file is there now: replacing it is asked, 否 keeps it and writes nothing.
        const QByteArray before = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        answerExportDialog(p, file, 1);
        p.answers = {MsgResult::No};
        p.dialogs[QStringLiteral("Frm_export")] = [file, &p](QDialog& d) {
            auto* dialog = qobject_cast<ExportDialog*>(&d);
            dialog->fileBox()->setText(file);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdOk")), Qt::LeftButton);
            // Refused: the dialog stays open; the operator cancels it.
            if (dialog->result() != QDialog::Accepted) dialog->reject();
            return dialog->result();
        };
        QVERIFY(clickToolbarAction(*w, "Export"));
        QCOMPARE(p.texts(), QStringList{QStringLiteral("%1 已存在，是否替换？").arg(QDir::toNativeSeparators(file))});
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }
};

QTEST_MAIN(TestExportWindows)
#include "test_exportwindows.moc"
