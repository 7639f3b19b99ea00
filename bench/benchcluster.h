#pragma once
// The throwaway PostgreSQL cluster of the server benchmarks, over a Unix socket, started by the script the
// tests use (tests/pgcluster.sh, TV_PGCLUSTER) and syncing its writes as a real server does; and the
// 1,000,000-line generated database loaded into it.
#include "largedata.h"
#include "store/connection.h"
#include "store/databasecopy.h"
#include "store/pgconnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

namespace tv::bench {

// Started before the benchmarks, stopped and removed at the end; or, with TALLYVANE_BENCH_PGDIR set, kept in
// that folder between runs (its databases too: a large history is loaded once), restarted and halted.
class Cluster {
public:
    bool start(QString* why) {
        const QString kept = qEnvironmentVariable("TALLYVANE_BENCH_PGDIR");
        m_keep = !kept.isEmpty();
        m_dir = m_keep ? kept : QStringLiteral("/tmp/tallyvane-benchpg-%1").arg(::getpid());
        QProcess p;
        // A save here is to be as durable as the file's, which syncs: the server syncs too.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGCLUSTER_DURABLE"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        QFile portFile(m_dir + QStringLiteral("/port"));
        if (m_keep && QFile::exists(m_dir + QStringLiteral("/data/PG_VERSION")) && portFile.open(QIODevice::ReadOnly)) {
            m_port = portFile.readAll().trimmed().toInt();
            p.start(QStringLiteral(TV_PGCLUSTER), {QStringLiteral("restart"), m_dir, QStringLiteral("fast")});
        } else {
            m_port = 30000 + ::getpid() % 10000;
            p.start(QStringLiteral(TV_PGCLUSTER), {QStringLiteral("start"), m_dir, QString::number(m_port)});
        }
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            *why = QString::fromUtf8(p.readAllStandardError()).trimmed();
            return false;
        }
        if (m_keep && !portFile.isOpen() && portFile.open(QIODevice::WriteOnly)) portFile.write(QByteArray::number(m_port));
        m_running = true;
        m_conninfo = QStringLiteral("host=%1 port=%2 user=postgres dbname=postgres").arg(m_dir).arg(m_port);
        auto check = PgConnection::open(m_conninfo);
        std::printf("server: PostgreSQL %s over the socket %s, fsync %s\n",
                    check->scalar(QStringLiteral("SHOW server_version")).toString().toUtf8().constData(),
                    m_dir.toUtf8().constData(), check->scalar(QStringLiteral("SHOW fsync")).toString().toUtf8().constData());
        return true;
    }
    void stop() {
        if (m_running)
            QProcess::execute(QStringLiteral(TV_PGCLUSTER),
                              m_keep ? QStringList{QStringLiteral("halt"), m_dir, QStringLiteral("fast")}
                                     : QStringList{QStringLiteral("stop"), m_dir});
        m_running = false;
    }
    // The connection text of a database of the cluster; of the cluster's own.
    QString database(const QString& name) const { return PgConnection::withDatabase(m_conninfo, name); }
    QString server() const { return m_conninfo; }

private:
    QString m_dir, m_conninfo;
    int m_port = 0;
    bool m_keep = false, m_running = false;
};

inline Cluster& cluster() {
    static Cluster c;
    return c;
}

// The cluster started for a benchmark program's main(), taken down with it also when a benchmark throws;
// false (and a line saying why) when none can be started, and the program is then to end without failing.
inline bool startCluster() {
    std::set_terminate([] {
        cluster().stop();
        std::abort();
    });
    QString why;
    if (cluster().start(&why)) return true;
    std::printf("skipped: no PostgreSQL cluster could be started (%s)\n", why.toUtf8().constData());
    return false;
}

// A new database `name` of the cluster holding the generated large database `file` (copied by COPY, checked,
// then analysed); its connection text.
inline QString loadLargeIntoServer(Connection& file, const QString& name) {
    const QString text = cluster().database(name);
    PgConnection::createDatabase(text);
    std::unique_ptr<Connection> conn = PgConnection::open(text);
    QElapsedTimer t;
    t.start();
    DatabaseCopy::run(file, *conn);
    conn->execScript(QStringLiteral("ANALYZE"));
    std::printf("loaded %lld voucher lines into the server in %.1f s (COPY, checked)\n",
                conn->scalar(QStringLiteral("SELECT count(*) FROM ckv")).toLongLong(), t.elapsed() / 1000.0);
    return text;
}

}  // namespace tv::bench
