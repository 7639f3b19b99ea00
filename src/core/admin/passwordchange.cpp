#include "core/admin/passwordchange.h"

#include "store/connection.h"
#include "store/passwordhash.h"

namespace tv {

PasswordChange::PasswordChange(Connection& conn, const QString& operatorName)
    : m_conn(conn), m_operator(operatorName.trimmed()) {
    // The operator's own row first: two names that differ only in blanks both match the trimmed name,
    // and the one logged in must not be asked for, or change, the other one's password.
    const RecordSet rs = m_conn.query(QStringLiteral("SELECT czy_no, czy_pass FROM czyzd WHERE trim(czy_name)=? "
                                                     "ORDER BY CASE WHEN czy_name=? THEN 0 ELSE 1 END, czy_no"),
                                      {m_operator, operatorName});
    if (rs.isEmpty()) return;
    m_found = true;
    m_no = rs.value(0, 0).toLongLong();
    m_stored = rs.value(0, 1);
}

std::optional<Refusal> PasswordChange::missingOperator() const {
    if (m_found) return std::nullopt;
    return Refusal{QStringLiteral("找不到操作员'") + m_operator + QStringLiteral("',无法变更口令!"), MsgIcon::Critical,
                   kNoField};
}

QString PasswordChange::refusedText() const {
    return QStringLiteral("对不起,您无权变更操作员'") + m_operator + QStringLiteral("'的口令!");
}

bool PasswordChange::oldMatches(const QString& typed) const {
    if (!m_found) return false;
    // An operator without a stored password passes with an empty or blank entry.
    const QString stored = m_stored.isNull() ? QString() : m_stored.toString();
    if (stored.isEmpty()) return typed.trimmed().isEmpty();
    if (passwordhash::verify(stored, typed)) return true;
    return typed.trimmed() != typed && passwordhash::verify(stored, typed.trimmed());
}

PasswordChange::Check PasswordChange::checkOld(const QString& typed) {
    if (refused()) return Check::Refused;
    if (m_hasLastGood && typed == m_lastGood) return Check::Passed;
    if (oldMatches(typed)) {
        m_lastGood = typed;
        m_hasLastGood = true;
        return Check::Passed;
    }
    ++m_attempts;
    return refused() ? Check::Refused : Check::Wrong;
}

Refusal PasswordChange::refusal(Check check) const {
    if (check == Check::Refused) return {refusedText(), MsgIcon::Critical, kNoField};
    return {wrongText(), MsgIcon::Critical, OldField};
}

PasswordChange::Result PasswordChange::confirm(const QString& oldTyped, const QString& newTyped,
                                               const QString& repeated) {
    Result r;
    const Check c = checkOld(oldTyped);
    if (c != Check::Passed) {
        r.oldCheck = c;
        r.refusal = refusal(c);
        return r;
    }
    // Compared as typed: the repetition is what is stored and the login compares exactly, so "pw" and
    // "pw " are two passwords, and the operator would not know which one he now has.
    if (newTyped != repeated) {
        r.refusal = Refusal{mismatchText(), MsgIcon::Critical, NewField};
        return r;
    }
    // The repetition is stored as typed: the login compares exactly, blanks included.
    m_conn.exec(QStringLiteral("UPDATE czyzd SET czy_pass=? WHERE czy_no=?"), {passwordhash::hash(repeated), m_no});
    r.changed = true;
    return r;
}

}  // namespace tv
