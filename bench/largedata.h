#pragma once
#include <QDate>
#include <QString>
#include <array>

namespace tv {
class Connection;
}

namespace tv::bench {

// What the large database holds. The defaults are the benchmark size: 20,000 goods, 200 departments,
// 100,000 vouchers of 10 lines (1,000,000 line rows) over three years ending at `today`.
// Smaller specs give test-sized databases of the same shape. Besides the usual vouchers the data holds
// what stored data may also hold: transfers within one store, vouchers whose header is gone (their lines
// count nowhere), codes missing from the goods and department dictionaries, and (with at least as many
// vouchers as days) lines on every day, so on both ends of every period and date range.
struct LargeDataSpec {
    int goods = 20000;           // final-level goods items (code structure 2+2+3 as delivered)
    int departments = 200;       // final-level departments: purchasing, stores, using departments, salesmen
    int suppliers = 50;          // final-level suppliers
    int vouchers = 100000;       // all four kinds, in date order
    int linesPerVoucher = 10;    // stored rows per voucher; a transfer stores them as +1/-1 pairs
    int years = 3;               // the vouchers spread from 1 January of (today's year - years + 1) to today
    int openMonths = 3;          // periods that end before the first day of today's month minus this are closed
    int openingPercent = 10;     // share of goods with an opening balance in each store (the busiest: all)
    QDate today = QDate(2026, 12, 13);
    quint32 seed = 20261213;

    // The part of the cache file name that tells specs apart.
    QString cacheKey() const;
};

// The database key the generated files are encrypted with (the program's default key).
QString largeDatabaseKey();

// Path of an encrypted database with the delivered schema, metadata and the data of `spec`.
// Generated once (in one transaction) and kept under $TALLYVANE_BENCH_DIR or /tmp/tallyvane-bench/,
// keyed by the spec and the schema, so later runs reuse it. Treat it as read-only; a caller that
// writes takes a copy with largeDatabaseCopy(). Throws std::runtime_error or DbError on failure.
QString largeDatabase(const LargeDataSpec& spec = {});

// A private copy of the cached database in `dir`; returns its path.
QString largeDatabaseCopy(const QString& dir, const LargeDataSpec& spec = {});

// How the generator lays out departments: the final-level codes by category.
struct LargeDataDepartments {
    QStringList purchasing;  // cg 1
    QStringList stores;      // cg 2; stores.first() is the busiest
    QStringList using_;      // cg 3
    QStringList salesmen;    // cg 5
    // A department code some loss lines use and the department dictionary does not hold, and a goods code
    // some lines of every kind use and the goods dictionary does not hold.
    QString unknown;
    QString unknownGoods;
};
LargeDataDepartments largeDataDepartments(const LargeDataSpec& spec = {});

// The stock balance of one store (posted vouchers, the period holding `date` up to it) by plain means: the
// period's start, then one grouped SELECT with the closing columns and goods names in code order, read in
// full; the totals summed over every row. The bare baseline of the stock-balance benchmarks on any engine.
// Returns the number of rows whose closing amount does not round to 0.00 (the rows the program lists).
int bareStockBalance(Connection& conn, const QString& store, const QDate& date, std::array<double, 8>* totals = nullptr);

}  // namespace tv::bench
