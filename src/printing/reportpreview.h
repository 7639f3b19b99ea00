#pragma once
#include "printing/pageplan.h"

#include <QMainWindow>
#include <memory>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;

namespace tv::report {

// The non-modal preview window of a print: page navigation, zoom, PDF export and printing of the
// very pages it shows. It keeps its own copy of the plan, so the caller's data may go away.
// It deletes itself when closed.
class ReportPreview : public QMainWindow {
    Q_OBJECT
public:
    explicit ReportPreview(PagePlan plan, QWidget* parent = nullptr);
    ~ReportPreview() override;

    const PagePlan& plan() const { return m_plan; }
    int pageCount() const;
    int currentPage() const;  // 1-based
    void setCurrentPage(int page);
    double zoomFactor() const;
    void zoomIn();
    void zoomOut();
    void fitToWidth();
    void fitInView();
    // Asks for a file name through the prompter, proposing the documents folder and documentName(), and
    // writes the pages as PDF; says in the status bar where they went. True when written.
    bool exportPdf();
    // The name the PDF export proposes (without folder and extension): the print's title unless set,
    // e.g. kind, number and date of a voucher.
    QString documentName() const;
    void setDocumentName(const QString& name) { m_documentName = name; }
    // The file the PDF export proposes: the user's documents folder and documentName() + ".pdf".
    QString proposedPdfFile() const;
    // The print dialog, then all pages; true when printed.
    bool print();

private:
    void updatePageLabel();
    // Fits the window to the screen it opens on.
    void fitToScreen();

    PagePlan m_plan;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_view = nullptr;
    QLabel* m_pageLabel = nullptr;
    QString m_documentName;
};

}  // namespace tv::report
