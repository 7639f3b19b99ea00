/*
 * Maps grid column numbers 0–9 onto a voucher line's text fields, for reading and for writing, and
 * tells whether a line holds any text at all. The store's members keep the session and kind they
 * are built with.
 */
#include "voucher/voucherstore.h"

#include "shell/session.h"

namespace tv {

// Column 0 is the stored line id, 2 the goods name, 4 the department name, and 6–8 the count,
// price and amount. Any other column reads as empty, so cell(10) gives "".
QString VoucherLine::cell(int column) const {
    switch (column) {
    case 0: return id;
    case 1: return headcode;
    case 2: return goodsName;
    case 3: return ckcode;
    case 4: return deptName;
    case 5: return spdw;
    case 6: return count;
    case 7: return price;
    case 8: return amount;
    case 9: return abs;
    default: return {};
    }
}

// Writes the field that cell() reads under the same number, so setCell(c, t) then cell(c) gives t
// for c in 0–9. Other columns are ignored.
void VoucherLine::setCell(int column, const QString& text) {
    switch (column) {
    case 0: id = text; break;
    case 1: headcode = text; break;
    case 2: goodsName = text; break;
    case 3: ckcode = text; break;
    case 4: deptName = text; break;
    case 5: spdw = text; break;
    case 6: count = text; break;
    case 7: price = text; break;
    case 8: amount = text; break;
    case 9: abs = text; break;
    default: break;
    }
}

// Whitespace-only fields count as empty, so a line whose cells hold only spaces is blank.
bool VoucherLine::isBlank() const {
    for (int c = 0; c <= 9; ++c)
        if (!cell(c).trimmed().isEmpty()) return false;
    return true;
}

// Holds references only, so the session and kind must outlive the store.
VoucherStore::VoucherStore(Session& session, const VoucherKind& kind) : m_session(session), m_kind(kind) {}

void VoucherStore::reloadDicts() {}
QString VoucherStore::boundColumn(int) const { return {}; }
RecordSet VoucherStore::headers() { return {}; }
VoucherHeader VoucherStore::headerFromRow(const RecordSet&, int) const { return {}; }
LoadedLines VoucherStore::loadLines(const VoucherHeader&) { return {}; }
VoucherStore::SaveResult VoucherStore::save(VoucherHeader&, const QList<VoucherLine>&, SaveMode, QWidget*) {
    return {};
}
bool VoucherStore::validateHeader(const VoucherHeader&, QWidget*) const { return false; }
bool VoucherStore::validateLines(const VoucherHeader&, const QList<VoucherLine>&, QWidget*) const { return false; }
VoucherStore::DeleteOutcome VoucherStore::deleteLine(const VoucherHeader&, const QString&) {
    return DeleteOutcome::Nothing;
}
void VoucherStore::deleteVoucher(const VoucherHeader&) {}
int VoucherStore::storedLineCount(const VoucherHeader&) { return 0; }
int VoucherStore::find(const RecordSet&, const QString&, bool, QWidget*) { return -1; }
// The row comes back unchanged, with the enable flags left at their NavResult defaults.
VoucherStore::NavResult VoucherStore::navigate(int, int currentRow, int, bool, bool) {
    NavResult r;
    r.row = currentRow;
    return r;
}
QString VoucherStore::lookupName(VoucherKind::Lookup, const QString&) const { return {}; }

}  // namespace tv
