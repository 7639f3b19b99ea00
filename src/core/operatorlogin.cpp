#include "core/operatorlogin.h"

#include "store/connection.h"
#include "store/passwordhash.h"
#include "store/recordset.h"

namespace tv {

RecordSet OperatorLogin::operators(Connection& conn) {
    return conn.query(QStringLiteral("SELECT * FROM czyzd ORDER BY czy_no"));
}

QString OperatorLogin::nameKey(const QString& name) {
    return name.normalized(QString::NormalizationForm_KC).trimmed().toCaseFolded();
}

namespace {
// The row of the operator the name designates (the records are in the order the operators were made).
int identityRow(const RecordSet& operators, const QString& name) {
    const QString key = OperatorLogin::nameKey(name);
    if (key.isEmpty()) return -1;
    const int col = operators.columnIndex(QStringLiteral("czy_name"));
    if (col < 0) return -1;
    // An operator of exactly that name is himself, also one stored beside a look-alike by an older
    // program (each keeps his own password and rights).
    for (int r = 0; r < operators.rowCount(); ++r)
        if (operators.value(r, col).toString() == name) return r;
    for (int r = 0; r < operators.rowCount(); ++r)
        if (OperatorLogin::nameKey(operators.value(r, col).toString()) == key) return r;
    return -1;
}
}  // namespace

QString OperatorLogin::identity(const RecordSet& operators, const QString& name) {
    const int row = identityRow(operators, name);
    return row < 0 ? QString() : operators.value(row, QStringLiteral("czy_name")).toString();
}

bool OperatorLogin::passwordMatches(const RecordSet& operators, const QString& name, const QString& typed) {
    const int row = identityRow(operators, name);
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
