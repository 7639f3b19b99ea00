/*
 * log_open adds an open czyrz row with the operator, caption and start time. log_close stamps
 * last_time on every still-open row with that caption, whoever the operator is.
 */
#include "core/oplog.h"

#include "core/session.h"

namespace tv {

void log_open(Session& session, const QString& caption) {
    session.db_conn().exec("INSERT INTO czyrz(czyname, czyxm, init_time) VALUES (?, ?, ?)",
                           {session.current_operator, caption,
                            session.now().toString("yyyy-MM-dd HH:mm:ss")});
}

void log_close(Session& session, const QString& caption) {
    session.db_conn().exec("UPDATE czyrz SET last_time=? WHERE czyxm=? AND last_time IS NULL",
                           {session.now().toString("yyyy-MM-dd HH:mm:ss"), caption});
}

}  // namespace tv
