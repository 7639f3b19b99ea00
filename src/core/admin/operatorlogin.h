#pragma once
#include <QString>
#include <QStringList>

namespace tv {

class Connection;
class RecordSet;
class Session;

// The rules of the login: whose password matches and which rights an operator holds.
class OperatorLogin {
public:
    // The operator list of the login dialog (every row of czyzd, in the order they were created).
    static RecordSet operators(Connection& conn);
    // The form under which two operator names are the same person: trimmed, width-folded (NFKC),
    // case-folded and reduced to the confusable skeleton (confusableSkeleton). "system ", "SYSTEM",
    // "ｓｙｓｔｅｍ", "ѕystem" (Cyrillic ѕ) and "ꜱystem" are "system".
    static QString nameKey(const QString& name);
    // The name, as stored, of the operator a typed name designates: the operator of exactly that name,
    // else the earliest whose name has the same key ("SYSTEM" typed is system, never a second person).
    // Empty for a blank name or none. Look-alikes cannot be added any more (OperatorAdmin); one an older
    // program stored keeps his own name, password and rights.
    static QString identity(const RecordSet& operators, const QString& name);
    // True when the typed text matches the stored hash of the operator the name designates (identity).
    // A name matching no operator and a Null password match nothing.
    static bool passwordMatches(const RecordSet& operators, const QString& name, const QString& typed);
    // The rights rows (nr) of the operator, as stored.
    static QStringList rights(Connection& conn, const QString& name);

    // One try to log in, as the login window and the command line make it: the brake (LoginBrake) is
    // asked first, and while it holds, the password is not even looked at; a wrong password is counted
    // and written to the operator log (never the typed name when it is nobody's: it may be a password
    // typed in the wrong box; its count is kept under a few bits of its digest); the right one clears the
    // count.
    struct Attempt {
        enum class Outcome { Accepted, WrongPassword, Wait } outcome = Outcome::WrongPassword;
        QString name;     // Accepted: the operator as stored (identity)
        int waitSeconds = 0;  // Wait: until the next try; WrongPassword: the wait this failure started
        // The operator's message: "口令错误!", with the wait when there is one.
        QString text() const;
    };
    static Attempt attempt(Session& session, const RecordSet& operators, const QString& typedName,
                           const QString& password);
};

}  // namespace tv
