#pragma once
#include "core/records/voucherhistory.h"
#include "store/connection.h"

#include <QList>
#include <QStringList>

namespace tv {

struct DictionaryKind;

// used_tag of the suppliers, departments and goods: 1 once a voucher, an opening balance or an import
// names the entry, so that its code is no longer changed or deleted (what "in use" means is each
// dictionary's DictionaryKind::useCondition, which the ledger check compares with the mark). Every write
// that names an entry marks it in its own transaction, with these statements.
namespace UsedMarks {

// After a voucher's rows are written: its supplier, its departments (header and lines) and its goods.
// Statements without a result, for a batch or to run one by one.
QList<Statement> ofVoucher(const VoucherHistory::Key& voucher);
void markVoucher(Connection& db, const VoucherHistory::Key& voucher);

// Entries of one dictionary table ("wlzd", "bmzd", "spzd") by their codes, where the dictionary's
// use condition holds (an opening line of zero does not make goods used) or the entry is a parent.
void mark(Connection& db, const QString& table, const QStringList& codes);

// The SQL condition, on the dictionary's table, of an entry that must be marked: a parent, or in use.
QString condition(const DictionaryKind& kind);

}  // namespace UsedMarks
}  // namespace tv
