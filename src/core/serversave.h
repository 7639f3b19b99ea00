#pragma once
#include "core/message.h"
#include "core/savetarget.h"
#include "core/stockcheck.h"
#include "core/voucherline.h"

#include <QList>
#include <optional>

namespace tv {

class Connection;
class Session;
struct VoucherKind;

// A new voucher saved on a server in one request: two statements sent together and committed together
// at the end of the request. The first holds the period's calendar row (a closing waits for the save, a
// save of the same period waits here) and the stock check's locks on the stores and goods the voucher
// moves. The second, seeing what was committed before it got them, makes every check the transaction on
// the file makes (closed period, the stock check under 负库存), inserts the header under the drawn
// number (nothing when another save holds it: the save tries again with the next one), the lines and a
// transfer's partner rows from arrays, and the voucher's history row. The checks that need no stored
// data (the field rules, the codes) have run before. Both statements are prepared once per connection.
class ServerSave {
public:
    // Whether a new voucher is saved this way on the connection: a server, outside an open transaction.
    static bool applies(Connection& db);

    // Saves the voucher under t (period, date, drawn number); on success t holds the header's id and the
    // number it was stored under. A refusal writes nothing. Engine errors are thrown (DbError).
    static std::optional<Refusal> saveNew(Session& session, const VoucherKind& kind, const VoucherHeader& header,
                                          const QList<VoucherLine>& grid, const QList<StockCheck::Move>& moves,
                                          const QList<StockCheck::Shortfall>& accepted, VoucherSaveTarget& t);
};

}  // namespace tv
