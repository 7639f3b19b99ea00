#pragma once
#include "store/recordset.h"

#include <QString>
#include <utility>

namespace tv {

class Connection;
class Session;

// The headers of one kind's vouchers (table code, every column) as the voucher window lists them: in
// voucher order, year, period, number, which the index code_kind_order gives (periods are stored as
// "1".."12": ordered by length, then text). The list is read when first needed; a save or a cancel then
// re-reads only the voucher it touched and puts its row in its place.
class VoucherHeaderList {
public:
    VoucherHeaderList(Session& session, QString bj) : m_session(session), m_bj(std::move(bj)) {}

    // Every header of the kind, in voucher order.
    static RecordSet readAll(Connection& conn, const QString& bj);
    // The rows as held: empty until the list is read.
    RecordSet& held() { return m_rows; }

    bool isLoaded() const { return m_loaded; }
    // The list, read now when it has not been yet; the position is the list's current voucher.
    RecordSet& rows();
    // Reads the whole list again (a voucher saved elsewhere meanwhile is then in it); the position goes to
    // the voucher `codeId` (by default the one it was on) when the list holds it, else to the first row.
    void reload(qint64 codeId = -1);
    // Reads the one voucher `codeId` again: its row is replaced (moved when its number changed), added at
    // its place, or taken out when it is gone or of another kind. The position goes to its row, or, when it
    // is gone, stays at the same row number (the last row at most). Reads the whole list when not loaded.
    void refresh(qint64 codeId);
    // The row of a voucher by its id; -1 when the list does not hold it.
    int rowOf(qint64 codeId) const;

private:
    // Where a header with this year, period and number goes in the list.
    int placeOf(const RecordSet& header) const;

    Session& m_session;
    QString m_bj;
    RecordSet m_rows;
    bool m_loaded = false;
};

}  // namespace tv
