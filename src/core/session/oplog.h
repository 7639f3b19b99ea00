#pragma once
#include <QString>

namespace tv {

class Session;

// Operator log: every business window records its opening and closing under its caption.
// Nothing is written while the database is read-only.
void log_open(Session& session, const QString& caption);
// Closes every open entry of the caption, whoever opened it.
void log_close(Session& session, const QString& caption);

// One action that is no window's opening (posting, unposting a voucher): an entry opened and closed at
// once under the action's description.
void log_action(Session& session, const QString& what);
// The same for someone who is not the session's operator (a failed login).
void log_action_of(Session& session, const QString& operatorName, const QString& what);

}  // namespace tv
