#pragma once
#include "core/stock/ledgercheck.h"
#include "store/recordset.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <map>
#include <utility>

namespace tv {

class Connection;
class Session;

// The headers of one kind's vouchers (table code, every column) as the voucher window lists them: in
// voucher order, year, period, number, which the index code_kind_order gives (periods are stored as
// "1".."12": ordered by length, then text).
//
// The list is not read whole: it holds the number of headers, the current one (its row and its values)
// and the pages of rows read so far (kPage rows each, as the window's grid asks for them). A page is read
// from the nearest row whose place is known (the list's ends, the current header, the first and last rows
// of the pages held), by its key in the index, so that going to the first or last voucher, to the next or
// previous one, to a voucher by its number, or scrolling a page on, reads a page whatever the history
// holds. Only the count and the place of a voucher (how many headers come before it) count index entries:
// the headers dated in sealed periods are not counted again while the seals' counts of them hold
// (LedgerCheck::headerCount), only those dated after the last sealed day (code_kind_date), and the place of
// a voucher after the last sealed period is the count less the headers from it on; else every header is
// counted.
//
// The rows held stay as read until the list is read again (reload: the window does on a change notice);
// a save, a posting or a cancel then reads again only the voucher it touched. A page read later is read by
// key from a row the list knows, and ends with empty rows when fewer headers are left than the count says.
class VoucherHeaderList {
public:
    // Rows of a page: the window's grid asks for pages of this size (RecordSetModel::kBatch).
    static constexpr int kPage = 256;

    VoucherHeaderList(Session& session, QString bj) : m_session(session), m_bj(std::move(bj)) {}

    // Every header of the kind, in voucher order.
    static RecordSet readAll(Connection& conn, const QString& bj);

    bool isLoaded() const { return m_loaded; }
    // The columns of table code (known once loaded).
    const QStringList& columns() const { return m_columns; }
    int rowCount() const { return m_count; }
    // The current header's row, -1 when there is none (the list is empty or not loaded).
    int position() const { return hasCurrent() ? m_pos : -1; }
    bool hasCurrent() const { return m_loaded && m_pos >= 0 && m_pos < m_count && !m_current.isEmpty(); }
    // The current header: one row (empty when there is none).
    const RecordSet& current() const { return m_current; }
    qint64 currentId() const;
    // Makes row `row` (clamped to the list) the current header, reading its page when it is not held.
    void setPosition(int row);
    // Makes the voucher `codeId` the current header, the list read again; false (and nothing read again)
    // when it is not one of the kind's.
    bool show(qint64 codeId);
    // Rows first .. first + count - 1 (cut to the list), in voucher order, from the pages held or read now.
    RecordSet rows(int first, int count);
    // The same rows for a reader that goes through the list once (an export): pages not held are read
    // from the nearest known row and not kept.
    RecordSet passing(int first, int count);

    // Counts the list again and forgets the rows held (a voucher saved elsewhere meanwhile is then in it);
    // the position goes to the voucher `codeId` (by default the one it was on) when it is one of the
    // kind's, else to the first row.
    void reload(qint64 codeId = -1);
    // Reads the one voucher `codeId` again after a write. When it is the current header and keeps its
    // place, its row is replaced and nothing else is read. Otherwise (it came, went, or its number
    // changed) the list is counted again and the position goes to its row or, when it is gone or of
    // another kind, to the row that took the current header's place (the last row at most). Loads the
    // list when not loaded.
    void refresh(qint64 codeId);
    // The row of a voucher by its id (its place among the kind's headers as they are now); -1 when it is
    // not one of the kind's.
    int rowOf(qint64 codeId);

private:
    using Key = QVariantList;  // year, month, dj_id
    static Key keyOf(const RecordSet& rs, int row);
    // The header `codeId` when it is one of the kind's (one row), else empty.
    RecordSet readHeader(qint64 codeId);
    // How many headers of the kind come before the key, of `total` as counted.
    int placeOf(const Key& key, const LedgerCheck::HeaderCount& total);
    // How many headers of the kind come from the key on (ascending) or back to it, the key's own included
    // or not.
    qint64 countFrom(const Key& key, bool ascending, bool inclusive);
    // `count` rows on from the key (included; ascending) or back to it (descending), the first `offset`
    // skipped; from the list's start or end when the key is empty.
    RecordSet readFrom(const Key& key, bool ascending, int offset, int count);
    // Rows first .. first + count - 1 read from the nearest known row.
    RecordSet readRange(int first, int count);
    const RecordSet& page(int index);
    void forget();
    void goTo(int row, RecordSet header);
    void count();

    Session& m_session;
    QString m_bj;
    QStringList m_columns;
    bool m_loaded = false;
    int m_count = 0;
    LedgerCheck::HeaderCount m_counted;  // as counted when the list was read
    int m_pos = -1;
    RecordSet m_current;
    std::map<int, Key> m_anchors;    // rows whose key is known, by row
    std::map<int, RecordSet> m_held;  // pages read, by index
};

}  // namespace tv
