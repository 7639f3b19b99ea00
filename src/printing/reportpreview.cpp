/*
 * A main window around a QPrintPreviewWidget that renders the window's own plan copy. The widget
 * asks for pages through paintRequested, and each request repaints every page from m_plan with
 * PlanPainter. The toolbar actions drive navigation and zoom through the wrapper methods, and each
 * change refreshes the page label. PDF export and printing work from m_plan directly, not from the
 * preview's printer.
 */
#include "printing/reportpreview.h"

#include "printing/planpainter.h"
#include "printing/planprint.h"
#include "widgets/prompter.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>

namespace tv::report {

ReportPreview::ReportPreview(PagePlan plan, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_plan(std::move(plan)), m_printer(std::make_unique<QPrinter>()) {
    setObjectName(QStringLiteral("ReportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_plan.title.isEmpty() ? QStringLiteral("打印预览")
                                          : m_plan.title + QStringLiteral(" - 打印预览"));
    // The printer is prepared from the plan before the preview widget is built on it.
    PlanPainter::preparePrinter(*m_printer, m_plan);

    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    m_view->setObjectName(QStringLiteral("previewWidget"));
    // The pages scroll: the view needs little room of its own, so the window fits a small screen.
    m_view->setMinimumSize(200, 150);
    m_view->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    // Called whenever the view re-renders, so the pages always come from m_plan.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { PlanPainter::paintAll(*printer, m_plan); });
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, [this] { updatePageLabel(); });
    setCentralWidget(m_view);

    auto* bar = addToolBar(QStringLiteral("预览"));
    bar->setObjectName(QStringLiteral("previewToolBar"));
    bar->setMovable(false);
    // Adds a toolbar action with an object name and ties its trigger to the given lambda.
    auto add = [this, bar](const char* name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("firstPage", QStringLiteral("首页"), [this] { setCurrentPage(1); });
    add("prevPage", QStringLiteral("上页"), [this] { setCurrentPage(currentPage() - 1); });
    add("nextPage", QStringLiteral("下页"), [this] { setCurrentPage(currentPage() + 1); });
    add("lastPage", QStringLiteral("末页"), [this] { setCurrentPage(pageCount()); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_pageLabel);
    bar->addSeparator();
    add("zoomIn", QStringLiteral("放大"), [this] { zoomIn(); });
    add("zoomOut", QStringLiteral("缩小"), [this] { zoomOut(); });
    add("fitWidth", QStringLiteral("适合宽度"), [this] { fitToWidth(); });
    add("fitPage", QStringLiteral("整页"), [this] { fitInView(); });
    bar->addSeparator();
    add("exportPdf", QStringLiteral("导出PDF"), [this] { exportPdf(); });
    add("print", QStringLiteral("打印"), [this] { print(); });
    add("close", QStringLiteral("关闭"), [this] { close(); });

    // Esc closes the preview, as it does a dialog.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setObjectName(QStringLiteral("closeOnEscape"));
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    statusBar()->setObjectName(QStringLiteral("previewStatus"));
    // Rendering first gives the page count that the label and navigation read.
    m_view->updatePreview();
    updatePageLabel();
    fitToScreen();
}

void ReportPreview::fitToScreen() {
    QScreen* s = parentWidget() && parentWidget()->screen() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    QSize size(900, 1000);
    if (s) {
        const QRect a = s->availableGeometry();
        // Room for the borders and the title bar a window manager adds.
        const int side = 16, top = 40;
        // E.g. an available area of 1366 × 728 bounds the size to 1350 × 688, so the window opens
        // 900 × 688, centred across the area and at its top.
        size = size.boundedTo(QSize(a.width() - side, a.height() - top));
        resize(size);
        // qMax keeps the window's top on screen when it is taller than the room left.
        move(a.x() + (a.width() - width()) / 2, a.y() + qMax(0, (a.height() - top - height()) / 2));
    } else {
        resize(size);
    }
}

// Without a set name: the title, or 打印 when there is none, then the current system date as
// -yyyy-MM-dd.
QString ReportPreview::documentName() const {
    return m_documentName.isEmpty() ? (m_plan.title.isEmpty() ? QStringLiteral("打印") : m_plan.title) +
                                          QDate::currentDate().toString(QStringLiteral("-yyyy-MM-dd"))
                                    : m_documentName;
}

QString ReportPreview::proposedPdfFile() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    // Characters a file name cannot hold become "_".
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|\\s]+"));
    QString name = documentName();
    name.replace(bad, QStringLiteral("_"));
    return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

// Members are destroyed after this body and before the base class deletes its children, so without
// this the view would outlive m_printer.
ReportPreview::~ReportPreview() {
    // The preview widget refers to the printer: let it go first.
    delete m_view;
    m_view = nullptr;
}

int ReportPreview::pageCount() const { return m_view->pageCount(); }

int ReportPreview::currentPage() const { return m_view->currentPage(); }

void ReportPreview::setCurrentPage(int page) {
    // Clamped to 1..pageCount, e.g. 0 gives 1 and 9 of 5 pages gives 5; with no pages the range is
    // 1..1.
    m_view->setCurrentPage(qBound(1, page, qMax(1, pageCount())));
    updatePageLabel();
}

double ReportPreview::zoomFactor() const { return m_view->zoomFactor(); }

// Each step scales the zoom by 1.25 up or down.
void ReportPreview::zoomIn() { m_view->zoomIn(1.25); }

void ReportPreview::zoomOut() { m_view->zoomOut(1.25); }

void ReportPreview::fitToWidth() { m_view->fitToWidth(); }

void ReportPreview::fitInView() { m_view->fitInView(); }

bool ReportPreview::exportPdf() {
    QString file = Prompter::instance().saveFileName(this, QStringLiteral("导出PDF"),
                                                     QStringLiteral("PDF 文件 (*.pdf)"), proposedPdfFile());
    if (file.isEmpty()) return false;
    // The suffix test ignores case, so a name ending in .PDF is kept.
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
    // A failed write is reported in a message box and returns false.
    if (!PlanPainter::exportPdf(m_plan, file)) {
        msgBox(QStringLiteral("无法写入文件：") + file, MsgIcon::Exclamation, MsgButtons::Ok, this);
        return false;
    }
    statusBar()->showMessage(QStringLiteral("已导出PDF：") + QDir::toNativeSeparators(file));
    return true;
}

bool ReportPreview::print() { return printPlan(m_plan, this); }

void ReportPreview::updatePageLabel() {
    // The label may be asked for before it exists or after the view is gone, through
    // previewChanged.
    if (!m_pageLabel || !m_view) return;
    m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(currentPage()).arg(pageCount()));
}

}  // namespace tv::report
