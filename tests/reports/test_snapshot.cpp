// Reports read one state of the database while other operators save.
#include "fixtures/testdb.h"
#include "voucher/voucherfixture.h"
#include "core/stock/stockbalance.h"
#include "core/reports/voucherquery.h"
#include "core/reports/vouchersummary.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <thread>

using namespace tv;
using namespace tv::test;

namespace {

// Another operator saving stock-in vouchers of two lines (1 + 1 unit into store 0201) until told to stop.
class Saver {
public:
    explicit Saver(TestDb& db) : m_session(db.otherSession()) {
        m_thread = std::thread([this] {
            try {
                VoucherStore store(*m_session, VoucherKind::stockIn());
                while (!m_stop) {
                    VoucherHeader h = newHeader(*m_session, {}, "0101");
                    store.save(h, {line("0101001", "0201", 1, 25, 25), line("0101002", "0201", 1, 2.5, 2.5)},
                               VoucherStore::SaveMode::New);
                    ++saved;
                    // An operator's pace, not a tight loop: on the file a stream of saves without a
                    // pause keeps a reader from its lock beyond the busy timeout.
                    QThread::msleep(3);
                }
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
        });
    }
    ~Saver() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    std::atomic<int> saved = 0;
    QString error;

private:
    std::unique_ptr<Session> m_session;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// Runs check until the saver has stored enough vouchers for the reads to have met its saves.
void whileSaving(TestDb& db, const std::function<void()>& check) {
    Saver saver(db);
    QElapsedTimer t;
    t.start();
    int reads = 0;
    while ((saver.saved < 40 || reads < 40) && t.elapsed() < 20000 && saver.error.isEmpty()) {
        check();
        ++reads;
        if (QTest::currentTestFailed()) break;
    }
    saver.stop();
    QVERIFY2(saver.error.isEmpty(), qPrintable(saver.error));
    QVERIFY(saver.saved > 0);
}

}  // namespace

class TestSnapshot : public QObject {
    Q_OBJECT
private slots:
    // Each voucher brings one unit of each goods item: a balance read beside the saves holds whole
    // vouchers only, and its totals are the sums of its rows.
    void stockBalanceHoldsWholeVouchers() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
        addVoucherMasterData(db.session());
        whileSaving(db, [&] {
            const StockBalance::Result r = StockBalance::compute(db.conn(), "0201", QDate(2026, 12, 13), true, true);
            const double received = r.totals[2];
            double rowsReceived = 0;
            double first = -1;
            for (int i = 0; i < r.rows.rowCount(); ++i) {
                const double n = r.rows.value(i, 5).toDouble();
                rowsReceived += n;
                if (first < 0) first = n;
                QCOMPARE(n, first);
            }
            QCOMPARE(rowsReceived, received);
            QCOMPARE(std::fmod(received, 2.0), 0.0);
        });
    }

    // The summary's totals and lines, and a query's lines and its sums, come from one state too.
    void summaryAndQueryAgreeWithTheirTotals() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
        addVoucherMasterData(db.session());
        VoucherQuery::Filter f;
        f.kind = VoucherQuery::Kind::StockIn;
        whileSaving(db, [&] {
            // Whole vouchers: as many of the one goods item as of the other, 27.50 for each pair.
            const VoucherSummary::Result s = VoucherSummary::compute(db.conn(), f);
            if (s.rows.rowCount() > 0) {
                QCOMPARE(s.rows.rowCount(), 2);
                const double vouchers = s.rows.value(0, "count").toDouble();
                QCOMPARE(s.rows.value(1, "count").toDouble(), vouchers);
                QCOMPARE(s.count, 2 * vouchers);
                QCOMPARE(s.amount, 27.5 * vouchers);
            }
            // The listed lines and the sums of their quantities and amounts: one unit a line, two lines
            // and 27.50 a voucher.
            // The rows read afterwards are the lines counted, not those saved since.
            VoucherQuery::Reader q(db.conn(), f);
            const qint64 n = q.rowCount();
            QCOMPARE(n % 2, 0);
            QCOMPARE(q.totals().count, double(n));
            QCOMPARE(q.totals().amount, 27.5 * double(n / 2));
            const RecordSet rows = q.rows(0, int(n) + 10);
            QCOMPARE(qint64(rows.rowCount()), n);
            for (int r = 0; r < rows.rowCount(); ++r) QVERIFY(!rows.value(r, "dj_id").isNull());
        });
    }
};

QTEST_GUILESS_MAIN(TestSnapshot)
#include "test_snapshot.moc"
