#pragma once
#include <QDateTime>
#include <QString>

namespace tv {

class Session;

// The brake on wrong passwords. After kFreeFailures wrong passwords in a row for one operator name, each
// further try must wait longer than the one before (1 s, 2 s, 4 s … at most kMaxWaitSeconds) before the
// password is even looked at. The count lives in the database (table login_failure), so that every
// process on the file or on the server, the login window and the command line alike, shares it; the
// right password clears it. Times come from the session's clock. On a database opened for reading only
// nothing can be counted.
class LoginBrake {
public:
    static constexpr int kFreeFailures = 3;
    static constexpr int kMaxWaitSeconds = 15 * 60;

    // The wait before the next try after `failures` wrong passwords in a row.
    static int waitAfter(int failures);

    // `key` names who is tried (OperatorLogin::attempt: the operator's stored name, or a digest of a name
    // that is nobody's). Seconds until the next try may be made; 0 when now.
    static int secondsLeft(Session& session, const QString& key);
    // Counts one more wrong password for `key` at the session's now; returns the failures in a row.
    static int recordFailure(Session& session, const QString& key);
    // The right password: the count starts again.
    static void clear(Session& session, const QString& key);

    // "请 N 秒后再试" in the operator's words (minutes and seconds from a minute on).
    static QString waitWords(int seconds);
};

}  // namespace tv
