#include "core/vouchers/voucherheaderlist.h"

#include "core/session/session.h"
#include "store/connection.h"

#include <algorithm>
#include <tuple>

namespace tv {

namespace {

const QString kSelect = QStringLiteral("SELECT * FROM code WHERE bj=?");
const QString kOrder = QStringLiteral(" ORDER BY year, length(month), month, dj_id");

// A header's place in voucher order: year, period (as a number), number.
std::tuple<double, double, double> keyOf(const RecordSet& rs, int row) {
    return {rs.number(row, rs.columnIndex(QStringLiteral("year"))), rs.number(row, rs.columnIndex(QStringLiteral("month"))),
            rs.number(row, rs.columnIndex(QStringLiteral("dj_id")))};
}

}  // namespace

RecordSet VoucherHeaderList::readAll(Connection& conn, const QString& bj) {
    return conn.query(kSelect + kOrder, {bj});
}

RecordSet& VoucherHeaderList::rows() {
    if (!m_loaded) reload();
    return m_rows;
}

void VoucherHeaderList::reload(qint64 codeId) {
    const qint64 keep = codeId >= 0                                 ? codeId
                        : m_loaded && !m_rows.bof() && !m_rows.eof() ? m_rows.value(m_rows.position(), QStringLiteral("id")).toLongLong()
                                                                     : 0;
    m_rows = readAll(m_session.db_conn(), m_bj);
    m_loaded = true;
    const int row = keep > 0 ? rowOf(keep) : -1;
    if (row >= 0) m_rows.setPosition(row);
}

int VoucherHeaderList::rowOf(qint64 codeId) const {
    const int id = m_rows.columnIndex(QStringLiteral("id"));
    if (id < 0) return -1;
    for (int r = 0; r < m_rows.rowCount(); ++r)
        if (qint64(m_rows.number(r, id)) == codeId) return r;
    return -1;
}

int VoucherHeaderList::placeOf(const RecordSet& header) const {
    const auto key = keyOf(header, 0);
    int lo = 0, hi = m_rows.rowCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (keyOf(m_rows, mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void VoucherHeaderList::refresh(qint64 codeId) {
    if (!m_loaded) return reload(codeId);
    const int old = codeId > 0 ? rowOf(codeId) : -1;
    const RecordSet now = codeId > 0 ? m_session.db_conn().query(kSelect + QStringLiteral(" AND id=?"), {m_bj, codeId}) : RecordSet();
    const int pos = m_rows.position();
    if (old >= 0) m_rows.removeRow(old);
    if (now.isEmpty()) {
        if (old >= 0 && !m_rows.isEmpty()) m_rows.setPosition(std::clamp(pos, 0, m_rows.rowCount() - 1));
        return;
    }
    // The columns are the table's in both reads.
    const int at = placeOf(now);
    m_rows.insertRow(at, now.row(0));
    m_rows.setPosition(at);
}

}  // namespace tv
