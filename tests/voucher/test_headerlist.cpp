// The voucher window's header list over closed periods: its count and the row of each voucher are those
// of every header in voucher order, whether the closed periods' counts kept with their seals are used (a
// closed history not written to since) or not (a write logged into a closed period, a logging trigger
// gone, the periods reopened).
#include "fixtures/testdb.h"

#include "core/admin/initialisation.h"
#include "core/session/session.h"
#include "core/stock/ledgercheck.h"
#include "core/terms/codestructure.h"
#include "core/terms/voucherkind.h"
#include "core/vouchers/voucherheaderlist.h"
#include "store/connection.h"

#include <QtTest>
#include <algorithm>
#include <tuple>

using namespace tv;
using namespace tv::test;

namespace {

const QString kIn = QStringLiteral("1");

qint64 addHeader(Connection& c, const QString& bj, int year, int month, int number, const QVariant& rc) {
    return c.insert("INSERT INTO code(dj_id, voucher_n, bj, rc, mark_c, year, month) VALUES (?,?,?,?,'system',?,?)",
                    {number, 7000 + number, bj, rc, year, QString::number(month)}, "id");
}

// Stock-in headers on every period from January 2024 to December 2026 (three a period, numbered out of
// date order), loss headers between them, a stock-in header without a date and one dated in December whose
// period (2019) sorts before every other.
void addHeaders(Connection& c) {
    for (int year = 2024; year <= 2026; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int i = 0; i < 3; ++i) {
                const QString day = QString("%1-%2-%3").arg(year).arg(month, 2, 10, QChar('0')).arg(10 + i * 5);
                addHeader(c, kIn, year, month, 30 - i * 7, day);
                if (i == 1) addHeader(c, "6", year, month, 40 + i, day);
            }
    addHeader(c, kIn, 2026, 12, 90, QVariant());
    addHeader(c, kIn, 2019, 3, 5, "2026-12-06");
}

// The ids of the kind's headers in the order the operator expects: year, period as a number, number.
QList<qint64> expected(Connection& c) {
    const RecordSet all = c.query("SELECT year, month, dj_id, id FROM code WHERE bj=?", {kIn});
    QList<std::tuple<int, int, int, qint64>> order;
    for (int r = 0; r < all.rowCount(); ++r)
        order.append({all.value(r, 0).toInt(), all.value(r, 1).toInt(), all.value(r, 2).toInt(), all.value(r, 3).toLongLong()});
    std::sort(order.begin(), order.end());
    QList<qint64> ids;
    for (const auto& o : order) ids << std::get<3>(o);
    return ids;
}

// The stock-in headers the seals kept counts of, summed.
qint64 keptCount(Connection& c) {
    return c.scalar("SELECT sum(headers) FROM ledger_seal_count WHERE bj=?", {kIn}).toLongLong();
}

Period periodOf(Connection& c, int year, int ye) {
    for (const Period& p : AccountingCalendar::load(c))
        if (p.year == year && p.ye == ye) return p;
    return {};
}

}  // namespace

class TestHeaderList : public QObject {
    Q_OBJECT

    // The list agrees with every header: its count, the row of vouchers at both ends, in the closed
    // history and in the open part, the list opened on each of them, and the last page as the grid reads it.
    static void agrees(Session& s, Connection& c) {
        const QList<qint64> ids = expected(c);
        VoucherHeaderList list(s, kIn);
        list.reload();
        QCOMPARE(list.rowCount(), int(ids.size()));
        const int n = int(ids.size());
        for (int row : {0, 1, n / 3, n / 2 + 1, n - 4, n - 2, n - 1}) {
            QCOMPARE(list.rowOf(ids.at(row)), row);
            list.reload(ids.at(row));
            QCOMPARE(list.position(), row);
            QCOMPARE(list.currentId(), ids.at(row));
        }
        list.setPosition(n - 1);
        const int first = (n - 1) / VoucherHeaderList::kPage * VoucherHeaderList::kPage;
        const RecordSet page = list.rows(first, VoucherHeaderList::kPage);
        QCOMPARE(page.rowCount(), n - first);
        for (int r = 0; r < page.rowCount(); ++r) QCOMPARE(page.value(r, 0).toLongLong(), ids.at(first + r));
    }

private slots:
    // Steps: "close Y-M" / "reopen Y-M" through the calendar, "insert Y-M" / "delete Y-M" / "move Y-M" a
    // stock-in header of that period past the program, "save Y-M" a stock-in header of an open period,
    // "drop trigger" the trigger logging inserts of headers. After the steps the closed periods' counts are
    // used or not (`counted`), and the list agrees with the headers either way.
    void countsAndRows_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("counted");
        QTest::newRow("closed") << QStringList{"close 2026-11"} << true;
        QTest::newRow("closed twice") << QStringList{"close 2025-6", "save 2026-12", "close 2026-10"} << true;
        QTest::newRow("inserted into a closed period") << QStringList{"close 2026-11", "insert 2025-6"} << false;
        QTest::newRow("deleted in a closed period") << QStringList{"close 2026-11", "delete 2024-2"} << false;
        QTest::newRow("moved out of a closed period") << QStringList{"close 2026-10", "move 2026-10"} << false;
        QTest::newRow("reopened, saved, closed again")
            << QStringList{"close 2026-11", "reopen 2026-9", "save 2026-10", "close 2026-11"} << true;
        QTest::newRow("written, reopened, closed again")
            << QStringList{"close 2026-11", "insert 2026-10", "reopen 2026-10", "close 2026-11"} << true;
        QTest::newRow("written, a later period reopened")
            << QStringList{"close 2026-11", "insert 2026-2", "reopen 2026-10"} << false;
        QTest::newRow("every period reopened") << QStringList{"close 2026-11", "reopen 2024-1"} << false;
        QTest::newRow("trigger gone") << QStringList{"close 2026-11", "drop trigger"} << false;
    }
    void countsAndRows() {
        QFETCH(QStringList, steps);
        QFETCH(bool, counted);
        TestDb db;
        db.expectLedgerFindings();  // headers alone, and writes past the program
        Connection& c = db.conn();
        addHeaders(c);
        for (const QString& step : steps) {
            const QStringList w = step.split(' ');
            const QStringList ym = w.value(1).split('-');
            const int year = ym.value(0).toInt(), month = ym.value(1).toInt();
            const QString day = QString("%1-%2-20").arg(year).arg(month, 2, 10, QChar('0'));
            if (w[0] == "close" || w[0] == "reopen")
                AccountingCalendar::setClosed(c, periodOf(c, year, month), w[0] == "close", "system");
            else if (w[0] == "insert" || w[0] == "save")
                addHeader(c, kIn, year, month, 60, day);
            else if (w[0] == "delete")
                c.exec("DELETE FROM code WHERE bj=? AND year=? AND month=? AND dj_id=16", {kIn, year, QString::number(month)});
            else if (w[0] == "move")
                c.exec("UPDATE code SET rc='2026-12-01', month='12', dj_id=77 WHERE bj=? AND year=? AND month=? AND dj_id=23",
                       {kIn, year, QString::number(month)});
            else if (step == "drop trigger")
                c.execScript(onServer() ? "DROP TRIGGER ledger_seal_code ON code" : "DROP TRIGGER ledger_seal_code_insert");
        }
        const LedgerCheck::HeaderCount headers = LedgerCheck::headerCount(c, kIn);
        QCOMPARE(headers.sealed, counted);
        if (counted) {
            // The counts kept are those of the headers dated up to the last closed day.
            QCOMPARE(headers.sealedTo, c.scalar("SELECT max(jsrc) FROM kjrl WHERE bj=1").toString());
            QCOMPARE(keptCount(c), c.scalar("SELECT count(*) FROM code WHERE bj=? AND rc<=?", {kIn, headers.sealedTo}).toLongLong());
        }
        agrees(db.session(), c);
        // A header saved afterwards in the open part, and one written past the program into the closed
        // history, are in the count and the rows at once.
        addHeader(c, kIn, 2026, 12, 3, "2026-12-13");
        agrees(db.session(), c);
        if (counted) {
            addHeader(c, kIn, 2024, 5, 1, "2024-05-02");
            QVERIFY(!LedgerCheck::headerCount(c, kIn).sealed);
            agrees(db.session(), c);
        }
    }

    // A database sealed before the counts were kept gets them at its next ledger check on the writable
    // connection; 数据库初始化 empties them with the seals.
    void countsAddedAndEmptied() {
        TestDb db;
        db.expectLedgerFindings();
        Connection& c = db.conn();
        addHeaders(c);
        test::closePeriodsThrough(c, QDate(2026, 11, 30));
        c.exec("DELETE FROM ledger_seal_count");
        QVERIFY(!LedgerCheck::headerCount(c, kIn).sealed);
        agrees(db.session(), c);
        LedgerCheck::run(db.session(), QDate(2026, 12, 13));
        QVERIFY(LedgerCheck::headerCount(c, kIn).sealed);
        QCOMPARE(keptCount(c), 3 * 35);
        QCOMPARE(c.scalar("SELECT count(*) FROM ledger_seal_count").toInt(), 35 * int(VoucherKind::all().size()));
        agrees(db.session(), c);
        Initialisation::run(c);
        QCOMPARE(c.scalar("SELECT count(*) FROM ledger_seal_count").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHeaderList)
#include "test_headerlist.moc"
