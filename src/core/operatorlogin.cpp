#include "core/operatorlogin.h"

#include "store/connection.h"
#include "store/passwordhash.h"
#include "store/recordset.h"

namespace tv {

RecordSet OperatorLogin::operators(Connection& conn) {
    return conn.query(QStringLiteral("SELECT * FROM czyzd ORDER BY czy_no"));
}

bool OperatorLogin::passwordMatches(const RecordSet& operators, const QString& name, const QString& typed) {
    const int row = operators.indexOf(QStringLiteral("czy_name"), name);
    if (row < 0) return false;
    const QVariant stored = operators.value(row, QStringLiteral("czy_pass"));
    if (stored.isNull()) return false;
    return passwordhash::verify(stored.toString(), typed);
}

QStringList OperatorLogin::rights(Connection& conn, const QString& name) {
    const RecordSet rs = conn.query(QStringLiteral("SELECT nr FROM czy WHERE name=?"), {name});
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.value(r, 0).toString();
    return out;
}

}  // namespace tv
