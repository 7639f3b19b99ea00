#include "widgets/exportsource.h"
#include "core/session.h"
#include "widgets/recordsetmodel.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace tv {

namespace {

int decimalsOf(const QString& mask) {
    const int dot = int(mask.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? 0 : int(mask.size()) - dot - 1;
}

}  // namespace

exchange::ExportTable exportTableOf(const ExportSource& source, Session& session) {
    using exchange::CellKind;
    const ExportView view = source.exportView();
    exchange::ExportTable t;
    t.title = source.exportTitle();
    if (!session.params.sys_company.trimmed().isEmpty()) t.headLines << session.params.sys_company.trimmed();
    const QStringList filters = source.exportFilters();
    if (!filters.isEmpty()) t.headLines << filters.join(QStringLiteral("  "));
    t.headLines << QStringLiteral("操作员：%1  导出时间：%2")
                       .arg(session.current_operator, session.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (!view.grid || !view.grid->model()) return t;

    const QAbstractItemModel* model = view.grid->model();
    const auto* rsModel = qobject_cast<const RecordSetModel*>(model);
    const QHeaderView* header = view.grid->horizontalHeader();
    QList<int> shown;  // model columns in the order shown
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical >= 0 && !view.grid->isColumnHidden(logical)) shown << logical;
    }
    const double charWidth = std::max(1, view.grid->fontMetrics().averageCharWidth());
    for (int m : shown) {
        exchange::ExportColumn c;
        c.title = model->headerData(m, Qt::Horizontal).toString().trimmed();
        const QString mask = rsModel && m < rsModel->columns().size() ? rsModel->columns().at(m).mask : QString();
        if (view.kinds.contains(m)) {
            c.kind = view.kinds.value(m);
        } else {
            c.kind = mask.isEmpty() ? CellKind::Text : CellKind::Number;
        }
        // A figure the grid shows without a mask keeps as many decimals as it has.
        c.decimals = mask.isEmpty() ? -1 : decimalsOf(mask);
        c.width = std::max(double(c.title.size()) * 2 + 2, view.grid->columnWidth(m) / charWidth);
        t.columns << c;
    }
    if (rsModel) {
        t.rows = rsModel->totalRows();
        t.cell = [rsModel, shown](int row, int column) { return rsModel->cellText(row, shown.at(column)); };
    } else {
        t.rows = model->rowCount();
        t.cell = [model, shown](int row, int column) {
            return model->data(model->index(row, shown.at(column))).toString();
        };
    }
    if (!view.totals.isEmpty())
        for (int m : shown) t.totals << view.totals.value(m);
    return t;
}

}  // namespace tv
