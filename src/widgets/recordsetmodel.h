#pragma once
#include "core/terms/reporttable.h"
#include "store/recordset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QTableView;

namespace tv {

// One column of a read-only grid over a record set.
struct ModelColumn {
    QString field;   // record-set column (by name, case-insensitive); empty = computed by `text`
    QString title;   // heading
    QString mask;    // number mask ("0.00", "#,##0.00"...); empty = the value as text
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    int width = 0;   // pixels; 0 = leave to the view
    // Optional: the shown text of a row, computed from the whole record set (formats, joins of fields).
    std::function<QString(const RecordSet&, int row)> text;
};

// The grid's columns of a list or result of core: those it shows, titled, aligned and sized as the
// table says, each cell's text the table's.
QList<ModelColumn> modelColumns(const ReportTable& table);

// The table model every read-only grid uses. It holds the record set it shows and hands rows to the
// view in batches as it scrolls, so that a result of 100,000 rows opens at once.
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBatch = 256;

    explicit RecordSetModel(QObject* parent = nullptr);

    // Without columns set, every record-set column is shown under its own name.
    void setColumns(QList<ModelColumn> columns);
    const QList<ModelColumn>& columns() const { return m_columns; }
    void setRecordSet(RecordSet rs);
    const RecordSet& recordSet() const { return m_rs; }
    void clear() { setRecordSet(RecordSet()); }
    // A result read in two steps: the first rows (given to setRecordSet) show at once; when the view scrolls
    // past them, `complete` reads the whole result (the same first rows in the same order, then the others).
    // Call after setRecordSet, which forgets an earlier source.
    void setCompleteSource(std::function<RecordSet()> complete) { m_complete = std::move(complete); }
    // A result read by pages: `rows` rows in all, of which page(first, count) reads rows first ..
    // first + count - 1 in order, with the columns `columns`. All rows count at once (the scroll bar is
    // right from the start); a page is read when the view first shows one of its rows and is kept.
    // A page that fails to read shows empty rows and emits pageFailed(); takePageError() hands the error on.
    using PageSource = std::function<RecordSet(int first, int count)>;
    void setPagedSource(const QStringList& columns, int rows, PageSource page);
    std::exception_ptr takePageError() { return std::exchange(m_pageError, nullptr); }
    // Replaces one row's values (read again after a write) and repaints it.
    void setRow(int row, const QVector<QVariant>& values);

    // The text a cell shows (also for rows not fetched yet).
    QString cellText(int row, int column) const;
    // The text `column` shows for row `row` of `rs`, a record set with the columns of this model's rows
    // (a page read apart from the model).
    QString textOf(const RecordSet& rs, int row, int column) const;
    // Every row of the result, also those not fetched or read yet.
    int totalRows() const { return m_page ? m_pagedRows : m_rs.rowCount(); }

    // Applies the columns' widths to a view's header.
    void applyWidths(QTableView* view) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void pageFailed();

private:
    // The record set holding a row and the row's index in it (a page in paged mode); nullptr when none.
    const RecordSet* locate(int row, int* at) const;

    RecordSet m_rs;
    PageSource m_page;
    int m_pagedRows = 0;
    mutable QHash<int, RecordSet> m_pages;
    mutable std::exception_ptr m_pageError;
    QList<ModelColumn> m_columns;
    QList<int> m_fieldIndex;  // record-set column of each model column, -1 = computed
    int m_fetched = 0;
    std::function<RecordSet()> m_complete;
};

}  // namespace tv
