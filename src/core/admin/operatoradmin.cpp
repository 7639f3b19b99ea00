/*
 * Checks and carries out the operator editor's changes through one connection. Adding checks the
 * name before the password. Saving rights and deleting look up the listed operator's number first,
 * and both change several rows in one transaction.
 */
#include "core/admin/operatoradmin.h"

#include "core/terms/fieldcheck.h"
#include "core/admin/operatorlogin.h"
#include "store/connection.h"
#include "store/passwordhash.h"

namespace tv {

RecordSet OperatorAdmin::operators() {
    return m_conn.query(QStringLiteral("SELECT czy_no, czy_name, sys_tag FROM czyzd WHERE sys_tag=0 ORDER BY czy_no"));
}

OperatorAdmin::AddResult OperatorAdmin::addOperator(const QString& name, const QString& password,
                                                    const QString& confirmation) {
    AddResult r;
    // The three name checks share this lambda; it marks the result Refused, sets the refusal and
    // returns a copy.
    const auto refuse = [&r](const Refusal& refusal) {
        r.outcome = AddOutcome::Refused;
        r.refusal = refusal;
        return r;
    };
    const QString trimmed = name.trimmed();
    // Only a name that was not empty but trims to nothing counts as blank here.
    if (!name.isEmpty() && trimmed.isEmpty())
        return refuse(Refusal{blankNameText(), MsgIcon::Exclamation, NameField});
    if (auto refused = checkStoredText(trimmed, QStringLiteral("操作员姓名"), kMaxNameLength, NameField))
        return refuse(*refused);
    // Names are few: compared here, the same way on every engine.
    const QString key = OperatorLogin::nameKey(trimmed);
    // Every row is compared, built-in operators included. For example, "ＢOB" typed against a
    // stored "bob" gives the same key and is refused.
    const RecordSet names = m_conn.query(QStringLiteral("SELECT czy_name FROM czyzd"));
    for (int i = 0; i < names.rowCount(); ++i)
        if (OperatorLogin::nameKey(names.value(i, 0).toString()) == key)
            return refuse(Refusal{duplicateText(), MsgIcon::Exclamation, NameField});
    // When the name or the password is empty, r is still Ignored. This check comes after the name
    // checks, so a bad name is reported even with no password.
    if (password.isEmpty() || trimmed.isEmpty()) return r;
    if (confirmation != password) {
        r.outcome = AddOutcome::Refused;
        r.refusal = Refusal{mismatchText(), MsgIcon::Critical, ConfirmationField};
        return r;
    }
    m_conn.exec(QStringLiteral("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES (?, ?, 0)"),
                {trimmed, passwordhash::hash(password)});
    r.outcome = AddOutcome::Added;
    r.name = trimmed;
    return r;
}

QStringList OperatorAdmin::rights(const QString& name) {
    const RecordSet rs = m_conn.query(QStringLiteral("SELECT nr FROM czy WHERE name=?"), {name});
    QStringList out;
    for (int i = 0; i < rs.rowCount(); ++i) out << rs.value(i, 0).toString();
    return out;
}

// Only the exact stored name is matched, and built-in rows are excluded, so a hand-typed or
// built-in name gives -1.
qint64 OperatorAdmin::listedOperator(const QString& name) {
    const QVariant no =
        m_conn.scalar(QStringLiteral("SELECT czy_no FROM czyzd WHERE czy_name=? AND sys_tag=0"), {name});
    return no.isNull() ? -1 : no.toLongLong();
}

std::optional<Refusal> OperatorAdmin::saveRights(const QString& name, const QStringList& rights) {
    const qint64 no = listedOperator(name);
    if (no < 0)
        return Refusal{QStringLiteral("人员列表中没有操作员'") + name + QStringLiteral("'，请重新选择。"),
                       MsgIcon::Exclamation, OperatorListField};
    // All old rows are deleted and the new ones inserted under the same operator number; an empty
    // list leaves none.
    Transaction t(m_conn);
    m_conn.exec(QStringLiteral("DELETE FROM czy WHERE name=?"), {name});
    for (const QString& nr : rights)
        m_conn.exec(QStringLiteral("INSERT INTO czy(name, czy_id, nr) VALUES (?, ?, ?)"), {name, no, nr});
    t.commit();
    return std::nullopt;
}

std::optional<Refusal> OperatorAdmin::deleteRefusal(const QString& name, const QString& currentOperator) {
    // Names are compared trimmed: deleting "bob " while "bob" is logged in is refused.
    if (name.trimmed() != currentOperator.trimmed()) return std::nullopt;
    return Refusal{QStringLiteral("不能删除正在使用系统的操作员'") + name + QStringLiteral("'。"), MsgIcon::Exclamation,
                   kNoField};
}

std::optional<Refusal> OperatorAdmin::deleteOperator(const QString& name, const QString& currentOperator) {
    if (auto refused = deleteRefusal(name, currentOperator)) return refused;
    const qint64 no = listedOperator(name);
    // For a name that is unknown or built-in, nothing is deleted and no refusal is given.
    if (no < 0) return std::nullopt;
    Transaction t(m_conn);
    m_conn.exec(QStringLiteral("DELETE FROM czy WHERE name=?"), {name});
    m_conn.exec(QStringLiteral("DELETE FROM czyzd WHERE czy_no=?"), {no});
    t.commit();
    return std::nullopt;
}

}  // namespace tv
