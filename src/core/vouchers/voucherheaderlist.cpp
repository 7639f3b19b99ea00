#include "core/vouchers/voucherheaderlist.h"

#include "core/session/session.h"
#include "store/connection.h"

#include <QStringList>
#include <algorithm>

namespace tv {

namespace {

const QString kOrder = QStringLiteral(" ORDER BY year, length(month), month, dj_id");
const QString kOrderDesc = QStringLiteral(" ORDER BY year DESC, length(month) DESC, month DESC, dj_id DESC");

// The headers from a key on (ascending: the key and those after it; descending: the key and those before
// it) are four ranges of the index code_kind_order, each with its own equal leading columns: the rest of
// the key's period, the rest of its year's periods of the same length, its year's longer (shorter)
// periods, the later (earlier) years. Each range is read from its start, so that no part of the history
// before the key is stepped over.
struct Range {
    QString where;
    QVariantList params;
};

QList<Range> rangesFrom(const QVariantList& key, bool ascending, bool inclusive) {
    const QVariant year = key.at(0), month = key.at(1), number = key.at(2);
    const qint64 length = month.toString().size();
    const QString more = ascending ? QStringLiteral(">") : QStringLiteral("<");
    const QString last = inclusive ? more + QLatin1Char('=') : more;
    return {
        {QStringLiteral("year=? AND length(month)=? AND month=? AND dj_id") + last + QLatin1Char('?'),
         {year, length, month, number}},
        {QStringLiteral("year=? AND length(month)=? AND month") + more + QLatin1Char('?'), {year, length, month}},
        {QStringLiteral("year=? AND length(month)") + more + QLatin1Char('?'), {year, length}},
        {QStringLiteral("year") + more + QLatin1Char('?'), {year}},
    };
}

}  // namespace

RecordSet VoucherHeaderList::readAll(Connection& conn, const QString& bj) {
    return conn.query(QStringLiteral("SELECT * FROM code WHERE bj=?") + kOrder, {bj});
}

VoucherHeaderList::Key VoucherHeaderList::keyOf(const RecordSet& rs, int row) {
    return {rs.value(row, QStringLiteral("year")), rs.value(row, QStringLiteral("month")),
            rs.value(row, QStringLiteral("dj_id"))};
}

qint64 VoucherHeaderList::currentId() const {
    return m_current.isEmpty() ? 0 : m_current.value(0, QStringLiteral("id")).toLongLong();
}

RecordSet VoucherHeaderList::readHeader(qint64 codeId) {
    RecordSet rs = m_session.db_conn().query(QStringLiteral("SELECT * FROM code WHERE id=? AND bj=?"), {codeId, m_bj});
    if (m_columns.isEmpty()) m_columns = rs.columns();
    return rs;
}

qint64 VoucherHeaderList::countFrom(const Key& key, bool ascending, bool inclusive) {
    QStringList parts;
    QVariantList params;
    for (const Range& r : rangesFrom(key, ascending, inclusive)) {
        parts << QStringLiteral("(SELECT count(*) FROM code WHERE bj=? AND ") + r.where + QLatin1Char(')');
        params << m_bj << r.params;
    }
    return m_session.db_conn().scalar(QStringLiteral("SELECT ") + parts.join(QStringLiteral(" + ")), params).toLongLong();
}

int VoucherHeaderList::placeOf(const Key& key, const LedgerCheck::HeaderCount& total) {
    // A voucher after the last sealed period: the headers from it on are the fewer to count.
    if (total.sealed) {
        const qint64 year = key.at(0).toLongLong();
        const QString month = key.at(1).toString();
        const bool after = year != total.lastYear               ? year > total.lastYear
                           : month.size() != total.lastMonth.size() ? month.size() > total.lastMonth.size()
                                                                    : month > total.lastMonth;
        if (after) return int(total.count - countFrom(key, true, true));
    }
    return int(countFrom(key, false, false));
}

RecordSet VoucherHeaderList::readFrom(const Key& key, bool ascending, int offset, int count) {
    Connection& conn = m_session.db_conn();
    const QString& order = ascending ? kOrder : kOrderDesc;
    if (key.isEmpty())
        return conn.query(QStringLiteral("SELECT * FROM code WHERE bj=?") + order + QStringLiteral(" LIMIT ? OFFSET ?"),
                          {m_bj, count, offset});
    QStringList parts;
    QVariantList params;
    for (const Range& r : rangesFrom(key, ascending, true)) {
        parts << QStringLiteral("SELECT * FROM (SELECT * FROM code WHERE bj=? AND ") + r.where + order +
                     QStringLiteral(" LIMIT ?) k") + QString::number(parts.size());
        params << m_bj << r.params << offset + count;
    }
    return conn.query(QStringLiteral("SELECT * FROM (") + parts.join(QStringLiteral(" UNION ALL ")) +
                          QStringLiteral(") u") + order + QStringLiteral(" LIMIT ? OFFSET ?"),
                      params << count << offset);
}

RecordSet VoucherHeaderList::readRange(int first, int count) {
    const int last = first + count - 1;
    // A known row inside the range splits it: each part is then read from that row.
    auto inside = m_anchors.upper_bound(first);
    if (inside != m_anchors.end() && inside->first < last) {
        const int split = inside->first;
        const RecordSet before = readRange(first, split - first);
        const RecordSet after = readRange(split, last - split + 1);
        QVector<QVariant> cells;
        cells.reserve(count * m_columns.size());
        for (const RecordSet* part : {&before, &after})
            for (int r = 0; r < part->rowCount(); ++r) cells += part->row(r);
        return RecordSet(m_columns, cells);
    }
    // The nearest start: the list's ends, or the nearest known row before or after the range.
    Key key;
    bool ascending = true;
    int offset = first;
    if (m_count - 1 - last < offset) {
        ascending = false;
        offset = m_count - 1 - last;
    }
    auto after = m_anchors.lower_bound(last);
    if (after != m_anchors.end() && after->first - last < offset) {
        key = after->second;
        ascending = false;
        offset = after->first - last;
    }
    if (after != m_anchors.begin()) {
        auto before = std::prev(after);
        if (before->first <= first && first - before->first < offset) {
            key = before->second;
            ascending = true;
            offset = first - before->first;
        }
    }
    const RecordSet read = readFrom(key, ascending, offset, count);
    if (m_columns.isEmpty()) m_columns = read.columns();
    // Fewer rows than asked (headers deleted since the count): the rows nearest the start keep their places.
    const int got = read.rowCount();
    const int width = int(m_columns.size());
    QVector<QVariant> cells;
    cells.reserve(count * width);
    if (!ascending)
        for (int r = got; r < count; ++r) cells += QVector<QVariant>(width);
    for (int i = 0; i < got; ++i) cells += read.row(ascending ? i : got - 1 - i);
    if (ascending)
        for (int r = got; r < count; ++r) cells += QVector<QVariant>(width);
    RecordSet out(m_columns, cells);
    if (got > 0) {
        const int lo = ascending ? first : last - got + 1, hi = ascending ? first + got - 1 : last;
        m_anchors[lo] = keyOf(out, lo - first);
        m_anchors[hi] = keyOf(out, hi - first);
    }
    return out;
}

const RecordSet& VoucherHeaderList::page(int index) {
    auto it = m_held.find(index);
    if (it == m_held.end()) {
        const int first = index * kPage;
        it = m_held.emplace(index, readRange(first, std::min(kPage, m_count - first))).first;
    }
    return it->second;
}

RecordSet VoucherHeaderList::rows(int first, int count) {
    first = std::max(first, 0);
    count = std::min(count, m_count - first);
    if (!m_loaded || count <= 0) return RecordSet(m_columns, QVector<QVariant>());
    if (first % kPage == 0 && (count == kPage || first + count == m_count)) return page(first / kPage);
    QVector<QVariant> cells;
    cells.reserve(count * m_columns.size());
    for (int r = first; r < first + count; ++r) cells += page(r / kPage).row(r % kPage);
    return RecordSet(m_columns, cells);
}

RecordSet VoucherHeaderList::passing(int first, int count) {
    first = std::max(first, 0);
    count = std::min(count, m_count - first);
    if (!m_loaded || count <= 0) return RecordSet(m_columns, QVector<QVariant>());
    const int firstPage = first / kPage, lastPage = (first + count - 1) / kPage;
    bool held = true;
    for (int p = firstPage; p <= lastPage && held; ++p) held = m_held.count(p) > 0;
    return held ? rows(first, count) : readRange(first, count);
}

void VoucherHeaderList::goTo(int row, RecordSet header) {
    m_pos = row;
    const bool found = !header.isEmpty() && !header.value(0, QStringLiteral("id")).isNull();
    m_current = found ? std::move(header) : RecordSet();
    if (found) m_anchors[row] = keyOf(m_current, 0);
}

void VoucherHeaderList::setPosition(int row) {
    if (!m_loaded || m_count == 0) {
        m_pos = -1;
        m_current = RecordSet();
        return;
    }
    row = std::clamp(row, 0, m_count - 1);
    if (row == m_pos && hasCurrent()) return;
    const RecordSet& held = page(row / kPage);
    const int at = row % kPage;
    goTo(row, at < held.rowCount() ? RecordSet(m_columns, held.row(at)) : RecordSet());
}

void VoucherHeaderList::forget() {
    m_anchors.clear();
    m_held.clear();
    m_current = RecordSet();
    m_pos = -1;
}

void VoucherHeaderList::count() {
    m_counted = LedgerCheck::headerCount(m_session.db_conn(), m_bj);
    m_count = int(m_counted.count);
    m_loaded = true;
}

int VoucherHeaderList::rowOf(qint64 codeId) {
    const RecordSet header = readHeader(codeId);
    return header.isEmpty() ? -1 : placeOf(keyOf(header, 0), LedgerCheck::headerCount(m_session.db_conn(), m_bj));
}

bool VoucherHeaderList::show(qint64 codeId) {
    if (readHeader(codeId).isEmpty()) return false;
    reload(codeId);
    return currentId() == codeId;
}

void VoucherHeaderList::reload(qint64 codeId) {
    const qint64 keep = codeId >= 0 ? codeId : currentId();
    forget();
    count();
    RecordSet header = keep > 0 ? readHeader(keep) : RecordSet();
    if (m_columns.isEmpty()) readHeader(0);
    if (!header.isEmpty()) {
        const int row = placeOf(keyOf(header, 0), m_counted);
        goTo(row, std::move(header));
    } else if (m_count > 0)
        goTo(0, readRange(0, 1));  // the first header alone: a move to the last one follows as often
}

void VoucherHeaderList::refresh(qint64 codeId) {
    if (!m_loaded) return reload(codeId);
    const qint64 shown = currentId();
    const Key shownKey = m_current.isEmpty() ? Key() : keyOf(m_current, 0);
    const int shownRow = m_pos;
    RecordSet header = codeId > 0 ? readHeader(codeId) : RecordSet();
    // The current voucher in its place (a change of its lines, a posting): its row is replaced.
    if (shown > 0 && shown == codeId && !header.isEmpty() && keyOf(header, 0) == shownKey) {
        auto held = m_held.find(shownRow / kPage);
        if (held != m_held.end() && shownRow % kPage < held->second.rowCount())
            held->second.setRow(shownRow % kPage, header.row(0));
        m_current = std::move(header);
        return;
    }
    forget();
    count();
    // The written voucher is gone: the header shown stays when it is another one and still there.
    if (header.isEmpty() && shown > 0 && shown != codeId) header = readHeader(shown);
    if (!header.isEmpty()) {
        const int row = placeOf(keyOf(header, 0), m_counted);
        return goTo(row, std::move(header));
    }
    if (m_count == 0) return;
    // The row that took the place of the header shown.
    setPosition(shownKey.isEmpty() ? shownRow : placeOf(shownKey, m_counted));
}

}  // namespace tv
