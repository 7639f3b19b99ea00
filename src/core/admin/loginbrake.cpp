#include "core/admin/loginbrake.h"

#include "core/session/session.h"
#include "store/connection.h"
#include "store/dberror.h"
#include "store/recordset.h"

#include <algorithm>

namespace tv {

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

int LoginBrake::waitAfter(int failures) {
    if (failures < kFreeFailures) return 0;
    const int doublings = std::min(failures - kFreeFailures, 30);
    return int(std::min<qint64>(qint64(1) << doublings, kMaxWaitSeconds));
}

int LoginBrake::secondsLeft(Session& session, const QString& key) {
    // A database made before the brake and opened for reading only has no count.
    if (session.isReadOnly() && !session.db_conn().tableExists(QStringLiteral("login_failure"))) return 0;
    const RecordSet rs = session.db_conn().query(
        QStringLiteral("SELECT failures, last_failure FROM login_failure WHERE name=?"), {key});
    if (rs.rowCount() == 0) return 0;
    const int wait = waitAfter(rs.value(0, 0).toInt());
    const QDateTime last = QDateTime::fromString(rs.value(0, 1).toString(), kTimeFormat);
    if (wait == 0 || !last.isValid()) return 0;
    // A clock set back counts from now: the wait never grows beyond its own length.
    return int(std::clamp<qint64>(session.now().secsTo(last.addSecs(wait)), 0, wait));
}

int LoginBrake::recordFailure(Session& session, const QString& key) {
    if (session.isReadOnly()) return 0;
    Connection& db = session.db_conn();
    const QString now = session.now().toString(kTimeFormat);
    // Each statement commits by itself: two processes failing at once both count (a lost race to insert
    // the first row becomes an update).
    const auto bump = [&] {
        return db.exec(QStringLiteral("UPDATE login_failure SET failures=failures+1, last_failure=? WHERE name=?"),
                       {now, key});
    };
    if (bump() == 0) {
        try {
            db.exec(QStringLiteral("INSERT INTO login_failure(name, failures, last_failure) VALUES (?, 1, ?)"), {key, now});
        } catch (const DbError& e) {
            if (e.kind() != DbErrorKind::Constraint) throw;
            bump();
        }
    }
    return db.scalar(QStringLiteral("SELECT failures FROM login_failure WHERE name=?"), {key}).toInt();
}

void LoginBrake::clear(Session& session, const QString& key) {
    if (session.isReadOnly()) return;
    session.db_conn().exec(QStringLiteral("DELETE FROM login_failure WHERE name=?"), {key});
}

QString LoginBrake::waitWords(int seconds) {
    if (seconds < 60) return QStringLiteral("请 %1 秒后再试").arg(seconds);
    return seconds % 60 == 0 ? QStringLiteral("请 %1 分钟后再试").arg(seconds / 60)
                             : QStringLiteral("请 %1 分 %2 秒后再试").arg(seconds / 60).arg(seconds % 60);
}

}  // namespace tv
