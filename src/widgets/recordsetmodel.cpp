/*
 * Adapts a record set to a read-only Qt table. Columns come from setColumns, from modelColumns
 * over a report table, or default to the record set's own fields. Both setColumns and setRecordSet
 * rebuild the field index, so they can be called in either order. Rows reach the view in one of
 * three ways: a held record set revealed kBatch rows at a time through canFetchMore/fetchMore;
 * that same set later replaced by a complete source; or a paged source whose pages locate reads on
 * demand and caches. data() gets each cell's text through cellText and textOf.
 */
#include "widgets/recordsetmodel.h"

#include <memory>

#include "core/terms/numberformat.h"

#include <QHeaderView>
#include <QTableView>

namespace tv {

QList<ModelColumn> modelColumns(const ReportTable& table) {
    QList<ModelColumn> cols;
    // The texts come from the table's columns alone: a copy of them, whatever becomes of the table.
    auto shape = std::make_shared<ReportTable>();
    shape->columns = table.columns;
    // i stays the index into the full column list, so shape->text addresses the right column even
    // when hidden columns are skipped.
    for (int i : table.shownColumns()) {
        const ReportColumn& c = table.columns.at(i);
        ModelColumn m;
        m.field = c.field;
        m.title = c.title;
        m.align = c.cell == ReportCell::Number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
        if (c.cell == ReportCell::Number && c.decimals >= 0)
            m.mask = c.decimals > 0 ? QStringLiteral("0.") + QString(c.decimals, QLatin1Char('0')) : QStringLiteral("0");
        m.width = c.width;
        // textOf uses this function before looking at field or mask, so the cell text is always
        // the table's own.
        m.text = [shape, i](const RecordSet& rs, int row) { return shape->text(rs, row, i); };
        cols << m;
    }
    return cols;
}

RecordSetModel::RecordSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordSetModel::setColumns(QList<ModelColumn> columns) {
    beginResetModel();
    m_columns = std::move(columns);
    m_fieldIndex.clear();
    // Computed columns (those with an empty field) map to -1, which textOf shows as empty unless
    // the column has a text function.
    for (const ModelColumn& c : m_columns) m_fieldIndex << (c.field.isEmpty() ? -1 : m_rs.columnIndex(c.field));
    endResetModel();
}

void RecordSetModel::setRecordSet(RecordSet rs) {
    beginResetModel();
    m_rs = std::move(rs);
    // Clears the complete source, the paged source and cached pages, so any earlier mode is
    // forgotten; setCompleteSource must therefore come after this call.
    m_complete = {};
    m_page = {};
    m_pagedRows = 0;
    m_pages.clear();
    // Default columns are made only when none exist, and then they stay: after clear(), the next
    // record set keeps the first set's column list.
    if (m_columns.isEmpty() && m_rs.columnCount() > 0) {
        for (const QString& name : m_rs.columns()) {
            ModelColumn c;
            c.field = name;
            c.title = name;
            m_columns << c;
        }
    }
    m_fieldIndex.clear();
    for (const ModelColumn& c : m_columns) m_fieldIndex << (c.field.isEmpty() ? -1 : m_rs.columnIndex(c.field));
    // Only the first batch is revealed: with 1000 rows the view sees 256, and more arrive through
    // fetchMore.
    m_fetched = std::min(m_rs.rowCount(), kBatch);
    endResetModel();
}

void RecordSetModel::setPagedSource(const QStringList& columns, int rows, PageSource page) {
    // The empty set gives the model its columns and clears the old pages and sources; the second
    // reset then switches to paged mode. Negative row counts become 0, and all rows count as
    // fetched at once.
    setRecordSet(RecordSet(columns, QVector<QVariant>()));
    beginResetModel();
    m_page = std::move(page);
    m_pagedRows = std::max(0, rows);
    m_fetched = m_pagedRows;
    endResetModel();
}

const RecordSet* RecordSetModel::locate(int row, int* at) const {
    if (!m_page) {
        *at = row;
        return row >= 0 && row < m_rs.rowCount() ? &m_rs : nullptr;
    }
    if (row < 0 || row >= m_pagedRows) return nullptr;
    // For example, row 600 lies in page 2: first = 512, count = min(256, rows - 512), and at = 88.
    const int index = row / kBatch;
    auto it = m_pages.find(index);
    if (it == m_pages.end()) {
        const int first = index * kBatch;
        const int count = std::min(kBatch, m_pagedRows - first);
        RecordSet page;
        // On failure the page stays an empty record set and is still cached, so it is not read
        // again. Only the first error is kept and signalled.
        try {
            page = m_page(first, count);
        } catch (...) {
            // Shown as empty rows; the window reports the error once the view has finished painting.
            if (!m_pageError) {
                m_pageError = std::current_exception();
                // Queued, so pageFailed fires after the current paint has finished rather than
                // from inside data().
                QMetaObject::invokeMethod(const_cast<RecordSetModel*>(this), &RecordSetModel::pageFailed,
                                          Qt::QueuedConnection);
            }
        }
        it = m_pages.insert(index, std::move(page));
    }
    *at = row - index * kBatch;
    // A page shorter than asked gives nullptr for its missing rows, which show as empty text.
    return *at < it->rowCount() ? &*it : nullptr;
}

void RecordSetModel::setRow(int row, const QVector<QVariant>& values) {
    if (row < 0 || row >= m_rs.rowCount()) return;
    m_rs.setRow(row, values);
    // Rows not yet fetched are unknown to the view, so no signal is sent for them; their new
    // values show once they are fetched.
    if (row < m_fetched && !m_columns.isEmpty()) emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

QString RecordSetModel::cellText(int row, int column) const {
    if (column < 0 || column >= m_columns.size()) return {};
    int at = 0;
    const RecordSet* rs = locate(row, &at);
    return rs ? textOf(*rs, at, column) : QString();
}

QString RecordSetModel::textOf(const RecordSet& rs, int row, int column) const {
    if (column < 0 || column >= m_columns.size()) return {};
    const ModelColumn& c = m_columns.at(column);
    if (c.text) return c.text(rs, row);
    const int f = m_fieldIndex.at(column);
    if (f < 0) return {};
    const QVariant v = rs.value(row, f);
    if (v.isNull()) return {};
    if (!c.mask.isEmpty()) return report::formatValue(v, c.mask);
    // A number without a mask in plain decimals: 100000, not 1e+05.
    if (v.typeId() == QMetaType::Double) return report::formatNumber(v.toDouble(), {});
    return v.toString();
}

void RecordSetModel::applyWidths(QTableView* view) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).width > 0) view->setColumnWidth(i, m_columns.at(i).width);
}

// The number of rows revealed so far, not the total; totalRows gives the total.
int RecordSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_fetched; }

int RecordSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns.size(); }

QVariant RecordSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(m_columns.at(index.column()).align);
    // A long text (a finding, a change in words) is read whole on hover where the column cuts it.
    if (role == Qt::ToolTipRole) {
        const QString text = cellText(index.row(), index.column());
        // A tooltip only for texts longer than 20 characters; a shorter cell has none.
        if (text.size() > 20) return text;
    }
    return {};
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    if (role == Qt::DisplayRole) return m_columns.at(section).title;
    // Headings are centred whatever the column's own alignment.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

bool RecordSetModel::canFetchMore(const QModelIndex& parent) const {
    // There is more to fetch while revealed rows lag behind the record set, or while a complete
    // source waits. Paged mode never fetches, because all its rows count from the start.
    return !parent.isValid() && !m_page && (m_fetched < m_rs.rowCount() || m_complete);
}

void RecordSetModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || m_page) return;
    // The complete source is used only once every row of the first set has been revealed. It is
    // cleared before being called, so it runs at most once, even if it throws.
    if (m_fetched >= m_rs.rowCount() && m_complete) {
        // The rows shown so far stay as they are: only rows after them are new to the view.
        const auto complete = std::move(m_complete);
        m_complete = {};
        // m_fetched is kept, which relies on the complete result starting with the same rows in
        // the same order.
        m_rs = complete();
    }
    // At most one batch is added: with 600 rows and 512 revealed, 88 more are inserted.
    const int more = std::min(kBatch, m_rs.rowCount() - m_fetched);
    if (more <= 0) return;
    beginInsertRows(QModelIndex(), m_fetched, m_fetched + more - 1);
    m_fetched += more;
    endInsertRows();
}

}  // namespace tv
