// Eight operators saving vouchers of every kind into the same period at once: on the server eight
// threads with a connection each, on the file eight programs. Afterwards every number is stored once,
// every voucher has all its lines, no line lacks its voucher and every transfer row has its partner.
//
// TALLYVANE_CLIENT_VOUCHERS sets the vouchers per client (default: 1,000 on the server, about 20 s; 100
// on the file, whose programs keep an operator's pace between saves, about 12 s).
#include "voucherfixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <thread>

using namespace tv;
using namespace tv::test;
using Mode = VoucherStore::SaveMode;

namespace {

constexpr int kClients = 8;
const QDateTime kNow(QDate(2026, 12, 13), QTime(9, 0));

int vouchersPerClient() {
    const int n = qEnvironmentVariableIntValue("TALLYVANE_CLIENT_VOUCHERS");
    return n > 0 ? n : onServer() ? 1000 : 100;
}

// One operator's work: `count` vouchers, the kinds in turn, `pauseMs` between two saves. Returns an
// empty text or what went wrong.
QString saveVouchers(Session& s, int client, int count, int pauseMs = 0) {
    VoucherStore stockIn(s, VoucherKind::stockIn());
    VoucherStore returns(s, VoucherKind::returns());
    VoucherStore transfer(s, VoucherKind::transfer());
    VoucherStore loss(s, VoucherKind::loss());
    const QString hand = QString::number(client);
    try {
        for (int i = 0; i < count; ++i) {
            VoucherHeader h = newHeader(s);
            h.handNumber = client;  // the hand number tells the clients apart
            VoucherStore::SaveResult r;
            switch (i % 4) {
            case 0:
                h.party = "0101";
                h.dept = "0101";
                r = stockIn.save(h, {line("0101001", "0201", 2, 25, 50), line("0101002", "0202", 4, 2.5, 10)},
                                 Mode::New);
                break;
            case 1:
                h.party = "0101";
                h.dept = "0101";
                r = returns.save(h, {line("0101001", "0201", 1, 25, 25)}, Mode::New);
                break;
            case 2:
                h.party = "0201";
                h.dept = "0301";
                r = transfer.save(h, {line("0101001", "", 1, 25, 25), line("0201", "", 3, 8, 24)},
                                  Mode::New);
                break;
            default:
                h.dept = "0202";
                r = loss.save(h, {line("0101002", "", 1, 2.5, 2.5), line("0201", "", 1, 8, 8)}, Mode::New);
                break;
            }
            if (!r.ok()) return QStringLiteral("refused: ") + (r.refusal ? r.refusal->refusal.text : QString());
            if (r.dj_id != h.number) return QStringLiteral("number shown differs from the stored one");
            if (pauseMs > 0) QThread::msleep(pauseMs);
        }
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

std::unique_ptr<Session> clientSession(std::unique_ptr<Connection> conn) {
    auto s = std::make_unique<Session>(std::move(conn));
    s->setClock([] { return kNow; });
    s->loadCodeStructure();
    s->load_system_parameters();
    s->current_operator = "system";
    s->openLookups();
    return s;
}

int count(Connection& c, const QString& sql) { return c.scalar(sql).toInt(); }

}  // namespace

class TestEightClients : public QObject {
    Q_OBJECT
private slots:
    void eightClientsSaveAtOnce() {
        TestDb db(kNow);
        addVoucherMasterData(db.session());
        const int n = vouchersPerClient();
        QStringList errors;

        if (onServer()) {
            std::vector<std::unique_ptr<Session>> sessions;
            for (int c = 0; c < kClients; ++c) sessions.push_back(db.otherSession());
            std::vector<QString> results(kClients);
            std::vector<std::thread> threads;
            for (int c = 0; c < kClients; ++c)
                threads.emplace_back([&, c] { results[size_t(c)] = saveVouchers(*sessions[size_t(c)], c, n); });
            for (auto& t : threads) t.join();
            for (const QString& e : results)
                if (!e.isEmpty()) errors << e;
        } else {
            std::vector<std::unique_ptr<QProcess>> clients;
            for (int c = 0; c < kClients; ++c) {
                auto p = std::make_unique<QProcess>();
                p->setProcessChannelMode(QProcess::MergedChannels);
                p->start(QCoreApplication::applicationFilePath(),
                         {"--client", db.file(), QString::number(c), QString::number(n)});
                clients.push_back(std::move(p));
            }
            for (auto& p : clients) {
                QVERIFY(p->waitForFinished(120000));
                if (p->exitCode() != 0) errors << QString::fromUtf8(p->readAll());
            }
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));

        Connection& c = db.conn();
        QCOMPARE(count(c, "SELECT count(*) FROM code"), kClients * n);
        for (int k = 0; k < kClients; ++k)
            QCOMPARE(c.scalar("SELECT count(*) FROM code WHERE voucher_n=?", {k}).toInt(), n);
        // Every number once, and the numbers of the period without a gap.
        QCOMPARE(count(c, "SELECT count(*) FROM (SELECT year, month, dj_id FROM code GROUP BY year, month, dj_id "
                          "HAVING count(*) > 1) d"),
                 0);
        QCOMPARE(count(c, "SELECT max(dj_id) FROM code"), kClients * n);
        // Every voucher has all its lines (stock-in 2, return 1, transfer 2 shown rows and their 2 partners,
        // loss 2); no line is without its voucher.
        QCOMPARE(count(c, "SELECT count(*) FROM code WHERE (SELECT count(*) FROM ckv WHERE ckv.dj_id=code.dj_id AND "
                          "ckv.year=code.year AND ckv.month=code.month AND ckv.bj=code.bj) <> "
                          "CASE code.bj WHEN '5' THEN 4 WHEN '2' THEN 1 ELSE 2 END"),
                 0);
        QCOMPARE(count(c, "SELECT count(*) FROM ckv WHERE NOT EXISTS (SELECT 1 FROM code WHERE code.dj_id=ckv.dj_id "
                          "AND code.year=ckv.year AND code.month=ckv.month AND code.bj=ckv.bj)"),
                 0);
        QCOMPARE(count(c, "SELECT count(*) FROM ckv"),
                 count(c, "SELECT sum(CASE bj WHEN '5' THEN 4 WHEN '2' THEN 1 ELSE 2 END) FROM code"));
        // Every transfer row shown has exactly one partner of the same goods and count, and no partner
        // is left without its shown row.
        QCOMPARE(count(c, "SELECT count(*) FROM ckv s WHERE s.bj='5' AND s.vals=1 AND (SELECT count(*) FROM ckv p "
                          "WHERE p.pair_id=s.id AND p.vals=-1 AND p.headcode=s.headcode AND p.count=s.count AND "
                          "p.dj_id=s.dj_id) <> 1"),
                 0);
        QCOMPARE(count(c, "SELECT count(*) FROM ckv p WHERE p.bj='5' AND p.vals=-1 AND NOT EXISTS (SELECT 1 FROM "
                          "ckv s WHERE s.id=p.pair_id AND s.vals=1)"),
                 0);
    }
};

// "--client FILE CLIENT COUNT": one of the eight programs saving into the file.
int main(int argc, char** argv) {
    if (argc == 5 && qstrcmp(argv[1], "--client") == 0) {
        QCoreApplication app(argc, argv);
        try {
            auto s = clientSession(Connection::open(QString::fromLocal8Bit(argv[2]), "906"));
            // An operator's pace between saves: the file lets one program write at a time, and eight
            // programs saving without a pause keep one of them from the lock beyond the busy timeout.
            const QString error = saveVouchers(*s, std::atoi(argv[3]), std::atoi(argv[4]), 5);
            if (error.isEmpty()) return 0;
            fprintf(stderr, "client %s: %s\n", argv[3], qPrintable(error));
        } catch (const std::exception& e) {
            fprintf(stderr, "client %s: %s\n", argv[3], e.what());
        }
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestEightClients t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_eightclients.moc"
