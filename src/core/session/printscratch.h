#pragma once
#include "store/recordset.h"

#include <QList>
#include <QString>

namespace tv {

class Connection;

// One line of a voucher form as the scratch table djdy takes it.
struct PrintScratchLine {
    QString name;  // the goods name (stored in djdy.headcode)
    QString unit;
    double count = 0;
    double price = 0;
    double amount = 0;
};

// Writes the lines and then `fillers` blank rows (dj_id -1) into djdy and reads them back in the order
// written (columns dj_id, headcode, spdw, count, price, amount). djdy is empty before and after; on an
// error nothing stays written.
RecordSet voucherScratchRows(Connection& conn, const QList<PrintScratchLine>& lines, int fillers);

}  // namespace tv
