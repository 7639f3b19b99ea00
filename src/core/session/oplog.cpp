/*
 * Writes the czyrz operator log. Opening a window inserts a row with no last_time, and closing it
 * stamps last_time on every still-open row of that caption. A one-off action inserts a row whose
 * two times are equal. Each writer returns without writing when the session is read-only.
 */
#include "core/session/oplog.h"

#include "core/session/session.h"

namespace tv {

void log_open(Session& session, const QString& caption) {
    // A read-only database can be browsed; the log is what cannot be written then.
    if (session.isReadOnly()) return;
    session.db_conn().exec("INSERT INTO czyrz(czyname, czyxm, init_time) VALUES (?, ?, ?)",
                           {session.current_operator, caption,
                            session.now().toString("yyyy-MM-dd HH:mm:ss")});
}

void log_close(Session& session, const QString& caption) {
    if (session.isReadOnly()) return;
    // Matched by caption alone, so two open windows with one caption are both closed by this one
    // call.
    session.db_conn().exec("UPDATE czyrz SET last_time=? WHERE czyxm=? AND last_time IS NULL",
                           {session.now().toString("yyyy-MM-dd HH:mm:ss"), caption});
}

void log_action(Session& session, const QString& what) {
    log_action_of(session, session.current_operator, what);
}

void log_action_of(Session& session, const QString& operatorName, const QString& what) {
    if (session.isReadOnly()) return;
    const QString now = session.now().toString("yyyy-MM-dd HH:mm:ss");
    session.db_conn().exec("INSERT INTO czyrz(czyname, czyxm, init_time, last_time) VALUES (?, ?, ?, ?)",
                           {operatorName, what, now, now});
}

}  // namespace tv
