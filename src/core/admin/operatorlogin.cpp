#include "core/admin/operatorlogin.h"

#include "core/terms/confusable.h"
#include "core/admin/loginbrake.h"
#include "core/session/oplog.h"
#include "core/session/session.h"
#include "store/connection.h"
#include "store/passwordhash.h"
#include "store/recordset.h"

#include <QCryptographicHash>

namespace tv {

RecordSet OperatorLogin::operators(Connection& conn) {
    return conn.query(QStringLiteral("SELECT * FROM czyzd ORDER BY czy_no"));
}

QString OperatorLogin::nameKey(const QString& name) {
    return confusableSkeleton(name.normalized(QString::NormalizationForm_KC).trimmed().toCaseFolded());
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

QString OperatorLogin::Attempt::text() const {
    switch (outcome) {
    case Outcome::Accepted: return {};
    case Outcome::Wait: return QStringLiteral("口令错误的次数过多，%1。").arg(LoginBrake::waitWords(waitSeconds));
    case Outcome::WrongPassword: break;
    }
    return waitSeconds > 0 ? QStringLiteral("口令错误! %1。").arg(LoginBrake::waitWords(waitSeconds))
                           : QStringLiteral("口令错误!");
}

OperatorLogin::Attempt OperatorLogin::attempt(Session& session, const RecordSet& operators, const QString& typedName,
                                              const QString& password) {
    Attempt a;
    const QString name = identity(operators, typedName);
    // A name that is nobody's is braked too (else the brake would tell which names exist), under 16 bits
    // of its digest: such names share 65,536 counts, and what is stored tells nothing of a password
    // typed into the name box.
    const QString key =
        !name.isEmpty()
            ? name
            : QStringLiteral("?") +
                  QString::fromLatin1(QCryptographicHash::hash(nameKey(typedName).toUtf8(), QCryptographicHash::Sha256).toHex().left(4));
    if (const int left = LoginBrake::secondsLeft(session, key); left > 0) {
        a.outcome = Attempt::Outcome::Wait;
        a.waitSeconds = left;
        return a;
    }
    if (passwordMatches(operators, name, password)) {
        LoginBrake::clear(session, key);
        a.outcome = Attempt::Outcome::Accepted;
        a.name = name;
        return a;
    }
    const int failures = LoginBrake::recordFailure(session, key);
    a.waitSeconds = LoginBrake::waitAfter(failures);
    log_action_of(session, name,
                  name.isEmpty() ? QStringLiteral("登录失败：没有这个操作员")
                                 : QStringLiteral("登录失败：口令错误（连续第 %1 次）").arg(failures));
    return a;
}

}  // namespace tv
