/*
 * Builds the frame that kind result windows share, a styled title label over one grid with
 * merged-cell and frozen-column helpers. Subclasses then change the title, columns, hidden
 * positions, merge rules and frozen count in one showColumns call.
 */
#include "reports/kindresultwindow.h"

#include "reports/mergedgrid.h"
#include "widgets/recordsetmodel.h"

#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace tv {

QVBoxLayout* KindResultWindow::buildKindFrame(const QString& titleStyle) {
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("LabeDjmc"));
    m_title->setStyleSheet(titleStyle);
    QVBoxLayout* body = buildFrame(Find::None, m_title, Title::Centred);
    m_model = new RecordSetModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("FlGrid"));
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    m_merge = new MergedCellDelegate(m_grid);
    m_fixed = new FrozenColumns(m_grid);
    body->addWidget(m_grid, 1);
    return body;
}

void KindResultWindow::showColumns(const QString& title, const QList<ModelColumn>& columns, const QList<int>& hidden,
                                   const QList<MergeRule>& rules, int frozen) {
    m_title->setText(title);
    m_model->setColumns(columns);
    m_model->applyWidths(m_grid);
    // Hiding works by column position. Every position not listed is shown again, so each call
    // replaces the previous hidden set.
    for (int i = 0; i < columns.size(); ++i) m_grid->setColumnHidden(i, hidden.contains(i));
    m_merge->setRules(rules);
    m_fixed->setCount(frozen);
    // The viewport is repainted so the new merge rules and frozen count take effect at once.
    m_grid->viewport()->update();
}

QString KindResultWindow::titleText() const { return m_title->text(); }

}  // namespace tv
