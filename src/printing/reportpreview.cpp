#include "printing/reportpreview.h"

#include "printing/planpainter.h"
#include "printing/reportoutput.h"
#include "widgets/prompter.h"

#include <QAction>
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
    PlanPainter::preparePrinter(*m_printer, m_plan);

    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    m_view->setObjectName(QStringLiteral("previewWidget"));
    m_view->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    connect(m_view, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { PlanPainter::paintAll(*printer, m_plan); });
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, [this] { updatePageLabel(); });
    setCentralWidget(m_view);

    auto* bar = addToolBar(QStringLiteral("预览"));
    bar->setObjectName(QStringLiteral("previewToolBar"));
    bar->setMovable(false);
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

    m_view->updatePreview();
    updatePageLabel();
    resize(900, 1000);
}

ReportPreview::~ReportPreview() {
    // The preview widget refers to the printer: let it go first.
    delete m_view;
    m_view = nullptr;
}

int ReportPreview::pageCount() const { return m_view->pageCount(); }

int ReportPreview::currentPage() const { return m_view->currentPage(); }

void ReportPreview::setCurrentPage(int page) {
    m_view->setCurrentPage(qBound(1, page, qMax(1, pageCount())));
    updatePageLabel();
}

double ReportPreview::zoomFactor() const { return m_view->zoomFactor(); }

void ReportPreview::zoomIn() { m_view->zoomIn(1.25); }

void ReportPreview::zoomOut() { m_view->zoomOut(1.25); }

void ReportPreview::fitToWidth() { m_view->fitToWidth(); }

void ReportPreview::fitInView() { m_view->fitInView(); }

bool ReportPreview::exportPdf() {
    QString file = Prompter::instance().saveFileName(this, QStringLiteral("导出PDF"),
                                                     QStringLiteral("PDF 文件 (*.pdf)"));
    if (file.isEmpty()) return false;
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
    if (!PlanPainter::exportPdf(m_plan, file)) {
        msgBox(QStringLiteral("无法写入文件：") + file, MsgIcon::Exclamation, MsgButtons::Ok, this);
        return false;
    }
    return true;
}

bool ReportPreview::print() { return ReportOutput::print(m_plan, this); }

void ReportPreview::updatePageLabel() {
    if (!m_pageLabel || !m_view) return;
    m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(currentPage()).arg(pageCount()));
}

}  // namespace tv::report
