#pragma once
#include "core/terms/message.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace tv {

class Connection;

// The rules of an operator changing his own password: the old password is checked against the stored
// hash (typed text or typed text trimmed), three wrong attempts end the change, the two new entries must
// agree exactly, blanks included, and the repetition is stored hashed as typed (the login compares exactly).
class PasswordChange {
public:
    // The boxes of the form a refusal names (Refusal::field).
    enum Field : int { OldField = 0, NewField = 1, RepeatedField = 2 };

    // The outcome of one check of the old password.
    enum class Check {
        Passed,   // the old password is right
        Wrong,    // wrong; another attempt is allowed (refusal() says so)
        Refused,  // the third wrong attempt: the change is over (refusal() names the operator)
    };

    // Reads the czyzd row of the operator, comparing trimmed names.
    PasswordChange(Connection& conn, const QString& operatorName);

    // Null when the operator's row was found; otherwise the refusal that ends the change.
    std::optional<Refusal> missingOperator() const;

    // Checks the old password; a wrong one counts as an attempt.
    Check checkOld(const QString& typed);
    int attempts() const { return m_attempts; }
    bool refused() const { return m_attempts > 2; }
    // The message of the last Wrong or Refused check.
    Refusal refusal(Check check) const;

    // The two new entries must agree exactly (a trailing blank in one of them is a mismatch). The old password is checked once more, so the change
    // never happens without it; a wrong one counts as an attempt and is reported as checkOld does.
    struct Result {
        bool changed = false;
        std::optional<Check> oldCheck;      // set when the old password failed
        std::optional<Refusal> refusal;     // what to show when not changed
    };
    Result confirm(const QString& oldTyped, const QString& newTyped, const QString& repeated);

    static QString title() { return QStringLiteral("口令变更"); }
    static QString mismatchText() { return QStringLiteral("新口令两次不一致,请重新输入!"); }
    static QString wrongText() { return QStringLiteral("输入原口令不正确,请重新输入!"); }
    static QString successText() { return QStringLiteral("变更口令成功，按任意键返回！"); }
    QString refusedText() const;

private:
    bool oldMatches(const QString& typed) const;

    Connection& m_conn;
    QString m_operator;
    bool m_found = false;
    qint64 m_no = 0;
    QVariant m_stored;
    int m_attempts = 0;
    QString m_lastGood;  // the last old-password text that passed, so a re-check does not hash again
    bool m_hasLastGood = false;
};

}  // namespace tv
