/*
 * Checks the path from a print request to screen, PDF and printer. print_set with mode 1 opens a
 * non-modal ReportPreview over a page plan; with mode 2 it runs the print dialog and returns
 * nullptr. The preview pages through the plan, exports a PDF to a file the prompter chooses, and
 * is deleted when closed. The helpers build voucher input from demo data or from numbered lines
 * and read PDFs back with pdftotext, counting pages by form feeds. RecordingPrompter answers file
 * and dialog prompts from queued values and keeps each message shown.
 */
#include "fixtures/testdb.h"
#include "core/terms/numberformat.h"
#include "printing/reportoutput.h"
#include "printing/reportpreview.h"
#include "printing/voucherprint.h"
#include "reports/stockbalancewindow.h"
#include "store/connection.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QCheckBox>
#include <QToolBar>
#include <QtTest>

using namespace tv;
using namespace tv::report;

namespace {

// The first stock-in voucher of the demo data, as its window would show it.
VoucherPrintInput demoVoucher(Connection& conn) {
    // Takes the earliest stock-in voucher (bj "1") by year, month and number; the LEFT JOINs keep
    // a voucher with no supplier or department, whose names then come out empty.
    const RecordSet head = conn.query(
        "SELECT code.dj_id, code.rc, code.mark_c, code.year, code.month, wlzd.name AS supplier, bmzd.name AS dept "
        "FROM code LEFT JOIN wlzd ON wlzd.wlcode = code.wlcode LEFT JOIN bmzd ON bmzd.bmcode = code.bmcode "
        "WHERE code.bj = ? ORDER BY code.year, code.month, code.dj_id LIMIT 1",
        {QStringLiteral("1")});
    VoucherPrintInput in;
    in.bj = "1";
    in.number = head.value(0, "dj_id").toString();
    in.date = head.value(0, "rc").toString();
    in.maker = head.value(0, "mark_c").toString();
    in.name2 = head.value(0, "supplier").toString();
    in.name3 = head.value(0, "dept").toString();
    // Fetches the head's lines by its number, year and month together, in ckv.id order.
    const RecordSet lines = conn.query(
        "SELECT ckv.headcode, spzd.name, ckv.spdw, ckv.count, ckv.price, ckv.amount FROM ckv "
        "LEFT JOIN spzd ON spzd.headcode = ckv.headcode WHERE ckv.dj_id = ? AND ckv.year = ? AND ckv.month = ? "
        "ORDER BY ckv.id",
        {head.value(0, "dj_id"), head.value(0, "year"), head.value(0, "month")});
    // Each value stays a string as the database returns it; the test formats amounts itself before
    // searching the PDF text.
    for (int r = 0; r < lines.rowCount(); ++r)
        in.lines << VoucherPrintLine{lines.value(r, "headcode").toString(), lines.value(r, "name").toString(),
                                     lines.value(r, "spdw").toString(), lines.value(r, "count").toString(),
                                     lines.value(r, "price").toString(), lines.value(r, "amount").toString()};
    return in;
}

// Builds a voucher of n identical lines (count 1, price 2, amount 2), so only the page count
// changes with n; bj "6" prints under the title 商品报损单.
VoucherPrintInput longVoucher(int n) {
    VoucherPrintInput in;
    in.bj = "6";
    in.number = "8";
    in.date = "2026-12-01";
    in.maker = "system";
    in.name3 = QStringLiteral("一号仓库");
    for (int i = 1; i <= n; ++i)
        in.lines << VoucherPrintLine{QString::number(i), QStringLiteral("物品%1").arg(i), QStringLiteral("件"), "1", "2", "2"};
    return in;
}

// -layout keeps columns apart with spaces, which is why several checks match the labels with \s+;
// if the tool fails or runs out of time, the result is empty or cut short.
QString pdfText(const QString& file) {
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// pdftotext ends every page with a form feed, so their number is the page count.
int pdfPages(const QString& file) { return int(pdfText(file).count(QChar('\f'))); }

// For looking at the output by eye: TV_SHOTS=<folder> keeps a screenshot and page images there.
void keepShots(QWidget* window, const QString& pdf, const QString& name) {
    // Without TV_SHOTS nothing is saved, so normal runs leave no files.
    const QString dir = qEnvironmentVariable("TV_SHOTS");
    if (dir.isEmpty()) return;
    if (window) window->grab().save(dir + "/" + name + "-preview.png");
    if (pdf.isEmpty()) return;
    // QFile::copy does not overwrite an existing file, so an older copy is removed first.
    QFile::remove(dir + "/" + name + ".pdf");
    QFile::copy(pdf, dir + "/" + name + ".pdf");
    // Renders each page at 80 dpi as <name>-<n>.png next to the copied PDF.
    QProcess::execute("pdftoppm", {"-png", "-r", "80", pdf, dir + "/" + name});
}

}  // namespace

class TestPrintOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A fixed CJK font for every widget; without pdftotext, a QSKIP here skips the whole test
        // case.
        QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    }

    void previewOfADemoVoucherIsNonModalAndExportsAReadablePdf() {
        test::TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        test::RecordingPrompter prompter;
        const VoucherPrintInput in = demoVoucher(db.conn());
        QVERIFY(in.lines.size() >= 2);

        // Mode 1 returns the open preview; QPointer becomes null when the window is deleted, which
        // the end of this test checks.
        QPointer<ReportPreview> preview = print_set(db.session(), in, 1, nullptr);
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QVERIFY(!preview->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(preview->pageCount(), 1);
        QCOMPARE(preview->plan().title, QStringLiteral("商品入库单"));
        // Previewing alone writes no row to djdy.
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM djdy").toInt(), 0);
        const double zoom = preview->zoomFactor();
        preview->zoomIn();
        QVERIFY(preview->zoomFactor() > zoom);
        preview->fitToWidth();

        QTemporaryDir dir;
        // A name without a suffix; the export appends ".pdf", hence the path checked below.
        prompter.files << dir.filePath("voucher");  // the suffix is added
        preview->findChild<QAction*>("exportPdf")->trigger();
        const QString pdf = dir.filePath("voucher.pdf");
        QVERIFY(QFile::exists(pdf));
        QVERIFY(prompter.messages.isEmpty());
        // The export proposed the documents folder and a name from the voucher, and said where it wrote.
        QCOMPARE(prompter.proposedFiles,
                 QStringList{QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath("商品入库单-" + in.number + "-" + in.date + ".pdf")});
        QVERIFY2(preview->statusBar()->currentMessage().contains(QDir::toNativeSeparators(pdf)),
                 qPrintable(preview->statusBar()->currentMessage()));
        keepShots(preview, pdf, "demo-voucher");

        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("商品入库单")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("供应商")));
        QVERIFY(text.contains(in.name2));
        QVERIFY(text.contains(in.name3));
        QVERIFY(text.contains(QStringLiteral("单据号")));
        QVERIFY(text.contains(in.date));
        // The totals row is checked against sums of the lines: amounts 1200 and 35.5 should appear
        // as "1,235.50".
        double count = 0, amount = 0;
        for (const VoucherPrintLine& l : in.lines) {
            QVERIFY2(text.contains(l.name), qPrintable(l.name));
            QVERIFY(text.contains(formatNumber(l.amount.toDouble(), "#,##0.00")));
            count += l.count.toDouble();
            amount += l.amount.toDouble();
        }
        // The layout spacing may put blanks between the two characters, so a regex is used.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("合\\s+计"))));
        QVERIFY2(text.contains(formatNumber(count, "0.00")), qPrintable(formatNumber(count, "0.00")));
        QVERIFY(text.contains(formatNumber(amount, "#,##0.00")));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("制\\s+单："))));
        QVERIFY(text.contains(QStringLiteral("第1页 共1页")));
        // The footer stamp uses the test clock and the session's operator "system".
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("打印\\s+2026-12-13\\s+10:00\\s+操作员\\s+system"))));
        QCOMPARE(pdfPages(pdf), 1);

        // The window owns its copy of the pages and goes away when closed.
        preview->close();
        // Closing schedules deletion; delivering the pending DeferredDelete events now lets
        // QPointer show whether the window was deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(preview.isNull());
    }

    // A report printed from its window carries the print date and time and the operator beside
    // "第n页 共m页" on every page: the stock balance previewed by the operator 王敏 at 23:05.
    void reportFooterShowsWhenAndByWhomItWasPrinted() {
        // The clock has seconds, but the footer stamp shows minutes only, as checked below.
        test::TestDb db(QDateTime(QDate(2024, 12, 31), QTime(23, 5, 40)));
        test::RecordingPrompter prompter;
        Connection& c = db.conn();
        // A store category with one leaf store, then 70 goods each with an opening balance in it,
        // enough rows for more than one page.
        c.exec("INSERT INTO bmzd(bmcode, name, cg, zzbj) VALUES ('02','仓库',2,0),('0201','总仓库',2,1)");
        for (int i = 1; i <= 70; ++i) {
            const QString code = QString("0101%1").arg(i, 3, 10, QChar('0'));
            c.exec("INSERT INTO spzd(headcode, name, spdw, zzbj) VALUES (?,?,'包',1)", {code, QString("纸%1").arg(i)});
            c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES (?,'0201','期初','0',1,2,2)",
                   {code});
        }
        test::settleDictionaries(c);
        db.session().current_operator = QStringLiteral("王敏");
        StockBalanceWindow w(db.session());
        w.show();
        // QVERIFY inside this lambda only leaves the lambda; the failure is still recorded, but
        // the test goes on.
        auto press = [&](const char* key) {
            QAction* a = w.findChild<QToolBar*>("Toolbar")->findChild<QAction*>(key);
            QVERIFY(a);
            QTest::mouseClick(w.findChild<QToolBar*>("Toolbar")->widgetForAction(a), Qt::LeftButton);
        };
        w.findChild<QCheckBox*>("Check_ck")->setChecked(true);
        press("Find");
        press("PrintView");
        ReportPreview* preview = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ReportPreview*>(t); p && p->isVisible()) preview = p;
        QVERIFY2(preview, qPrintable(prompter.texts().join('|')));
        const PagePlan& plan = preview->plan();
        QVERIFY(plan.pageCount() > 1);
        for (int p = 0; p < plan.pageCount(); ++p) {
            // Page index p is printed from 1: index 0 of a 3-page plan reads "第1页 共3页".
            QCOMPARE(plan.textsOf(p, "pageNumber"), QStringList{QString("第%1页 共%2页").arg(p + 1).arg(plan.pageCount())});
            QCOMPARE(plan.textsOf(p, "printStamp"), QStringList{QStringLiteral("打印 2024-12-31 23:05  操作员 王敏")});
        }
        preview->close();
    }

    // The preview fits the screen it opens on and Esc closes it.
    void previewFitsTheScreenAndEscCloses() {
        test::TestDb db;
        test::RecordingPrompter prompter;
        QPointer<ReportPreview> preview = print_set(db.session(), longVoucher(3), 1, nullptr);
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        // availableGeometry leaves out the desktop's panels and frameGeometry includes the window
        // frame, so the whole window must fit the usable area.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(preview->frameGeometry()),
                 qPrintable(QString("%1x%2 on %3x%4").arg(preview->frameGeometry().width()).arg(preview->frameGeometry().height())
                                .arg(screen.width()).arg(screen.height())));
        preview->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(preview));
        // Esc sent to the page view inside the preview closes the window, and the following delete
        // leaves the QPointer null.
        QTest::keyClick(preview->findChild<QWidget*>("previewWidget"), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(preview.isNull());
    }

    void previewPagesThroughALongReport() {
        test::TestDb db;
        test::RecordingPrompter prompter;
        // 80 lines fill at least three pages.
        QPointer<ReportPreview> preview = print_set(db.session(), longVoucher(80), 1, nullptr);
        QVERIFY(preview);
        const int pages = preview->plan().pageCount();
        QVERIFY(pages >= 3);
        QCOMPARE(preview->pageCount(), pages);
        // The preview counts pages from 1, while the plan's pages are indexed from 0.
        QCOMPARE(preview->currentPage(), 1);
        preview->findChild<QAction*>("nextPage")->trigger();
        QCOMPARE(preview->currentPage(), 2);
        preview->findChild<QAction*>("lastPage")->trigger();
        QCOMPARE(preview->currentPage(), pages);
        // Next on the last page stays there.
        preview->findChild<QAction*>("nextPage")->trigger();
        QCOMPARE(preview->currentPage(), pages);
        QCOMPARE(preview->findChild<QLabel*>("pageLabel")->text(), QStringLiteral("第 %1 页 / 共 %1 页").arg(pages));
        preview->findChild<QAction*>("firstPage")->trigger();
        QCOMPARE(preview->currentPage(), 1);

        QTemporaryDir dir;
        prompter.files << dir.filePath("long.pdf");
        // exportPdf returns true once the file is written.
        QVERIFY(preview->exportPdf());
        QCOMPARE(pdfPages(dir.filePath("long.pdf")), pages);
        const QString text = pdfText(dir.filePath("long.pdf"));
        // The title is printed on each page, so it occurs once per page.
        QCOMPARE(text.count(QStringLiteral("商品报损单")), pages);
        QVERIFY(text.contains(QStringLiteral("物品80")));
        QVERIFY(text.contains(QStringLiteral("第%1页").arg(pages)));
        keepShots(nullptr, dir.filePath("long.pdf"), "long-voucher");

        // Cancelled file dialog: nothing written, nothing said.
        QVERIFY(!preview->exportPdf());
        QVERIFY(prompter.messages.isEmpty());
        // A file that cannot be written is reported.
        prompter.files << "/nonexistent-folder/x.pdf";
        // An unwritable path gives false and one message naming the path.
        QVERIFY(!preview->exportPdf());
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY(prompter.last().contains("/nonexistent-folder/x.pdf"));
        delete preview;
    }

    void printShowsTheDialogFirstAndPrintsAllPages() {
        test::TestDb db;
        test::RecordingPrompter prompter;
        QTemporaryDir dir;
        const QString out = dir.filePath("printed.pdf");
        // Captured by reference, so the same handler first cancels and then accepts.
        int accepted = QDialog::Accepted;
        prompter.dialogs["printDialog"] = [&](QDialog& d) {
            auto* dialog = qobject_cast<QPrintDialog*>(&d);
            // Any other dialog under this name is rejected.
            if (!dialog) return int(QDialog::Rejected);
            // Output goes to a PDF file, so pages can be counted without a printer.
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(out);
            return accepted;
        };

        // Cancel: the dialog was shown, nothing printed.
        accepted = QDialog::Rejected;
        // Mode 2 returns nullptr whether printed or cancelled; only the file shows the difference.
        QVERIFY(print_set(db.session(), longVoucher(50), 2, nullptr) == nullptr);
        QCOMPARE(prompter.dialogsRun, QStringList{"printDialog"});
        QVERIFY(!QFile::exists(out));
        QVERIFY(prompter.messages.isEmpty());

        // OK: every page of the plan.
        accepted = QDialog::Accepted;
        QVERIFY(print_set(db.session(), longVoucher(50), 2, nullptr) == nullptr);
        QVERIFY(QFile::exists(out));
        // The same plan is built again to learn how many pages the printer should have received.
        const PagePlan plan = voucherPagePlan(db.conn(), longVoucher(50), db.session().today());
        QVERIFY(plan.pageCount() >= 2);
        QCOMPARE(pdfPages(out), plan.pageCount());
        QVERIFY(pdfText(out).contains(QStringLiteral("物品50")));
        QVERIFY(prompter.messages.isEmpty());
    }

    void aPrinterThatCannotStartIsAMessageNotAFailure() {
        test::TestDb db;
        test::RecordingPrompter prompter;
        prompter.dialogs["printDialog"] = [](QDialog& d) {
            auto* dialog = qobject_cast<QPrintDialog*>(&d);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName("/nonexistent-folder/out.pdf");
            return int(QDialog::Accepted);
        };
        // A printer that cannot write makes print return false and show a message; the test fails
        // neither on an exception nor on a crash.
        QVERIFY(!ReportOutput::print(voucherPagePlan(db.conn(), longVoucher(3), db.session().today())));
        // Exactly one message, with this text.
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("没有可用的打印机，未能打印。")});
    }
};

QTEST_MAIN(TestPrintOutput)
#include "test_printoutput.moc"
