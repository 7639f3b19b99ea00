#pragma once
// Small master data for the voucher logic tests: departments, a supplier and a goods tree
// (goods code levels 2+2+3).
#include "fixtures/testdb.h"
#include "store/connection.h"
#include "core/vouchers/numbering.h"
#include "core/vouchers/voucherstore.h"

namespace tv::test {

inline void addVoucherMasterData(Session& s) {
    Connection& db = s.db_conn();
    const char* depts[][4] = {
        {"0101", "采购一部", "1", "CG1"}, {"0201", "一号仓库", "2", "CK1"}, {"0202", "二号仓库", "2", "CK2"},
        {"0301", "办公室", "3", "BGS"},
    };
    for (const auto& d : depts)
        db.exec("INSERT INTO bmzd(bmcode, name, cg, dh, point_h, zzbj) VALUES (?,?,?,?,2,1)",
                {QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]).toInt(),
                 QString::fromUtf8(d[3])});
    db.exec("INSERT INTO wlzd(wlcode, name, dh, point_h, zzbj) VALUES ('0101', ?, 'GYS1', 2, 1)",
            {QStringLiteral("供应商甲")});
    struct G {
        const char* code;
        const char* name;
        const char* spjm;
        int level;
        int leaf;
        const char* unit;
        double price;
        const char* spgg;
    };
    const G goods[] = {
        {"01", "办公用品", "BGYP", 1, 0, nullptr, 0, nullptr},
        {"0101", "纸张", "ZZ", 2, 0, nullptr, 0, nullptr},
        {"0101001", "复印纸", "FYZ", 3, 1, "包", 25, "A4"},
        {"0101002", "信纸", "XZ", 3, 1, "本", 2.5, nullptr},
        {"02", "清洁用品", "QJYP", 1, 0, nullptr, 0, nullptr},
        {"0201", "扫帚", "SZ", 2, 1, "把", 8, nullptr},
    };
    for (const G& g : goods)
        db.exec("INSERT INTO spzd(headcode, name, spjm, point_h, zzbj, spdw, spdj, spgg) VALUES (?,?,?,?,?,?,?,?)",
                {QString::fromUtf8(g.code), QString::fromUtf8(g.name), QString::fromUtf8(g.spjm), g.level, g.leaf,
                 g.unit ? QVariant(QString::fromUtf8(g.unit)) : QVariant(), g.price,
                 g.spgg ? QVariant(QString::fromUtf8(g.spgg)) : QVariant()});
    settleDictionaries(db);
    s.openLookups();
    // Negative stock is allowed here: the stock check has tests of its own (test_voucherlock) and these
    // vouchers issue without opening balances.
    db.exec("UPDATE stcs SET valuenr=? WHERE sm=?", {QStringLiteral("允许"), QStringLiteral("负库存")});
}

// The header a New fills: number and period from today, today's date, the maker.
inline VoucherHeader newHeader(Session& s) {
    VoucherHeader h;
    std::optional<Period> p;
    h.number = maxDj_id(s.db_conn(), s.today(), &p);
    h.date = s.today();
    h.maker = s.current_operator;
    h.year = p ? p->year : 0;
    h.period = p ? p->ye : 0;
    return h;
}

// The same, with positions 2 and 3: the supplier or the store a transfer goes to, and the department or
// store.
inline VoucherHeader newHeader(Session& s, const QString& party, const QString& dept) {
    VoucherHeader h = newHeader(s);
    h.party = party;
    h.dept = dept;
    return h;
}

// The voucher master data in a database of its own on 2026-12-13 09:00, its messages recorded.
struct VoucherDb {
    TestDb db{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    RecordingPrompter prompter;
    VoucherDb() { addVoucherMasterData(db.session()); }
    Connection& conn() { return db.conn(); }
    int count(const QString& sql, const QVariantList& params = {}) { return conn().scalar(sql, params).toInt(); }
    RecordSet rows(const QString& sql, const QVariantList& params = {}) { return conn().query(sql, params); }
    // A new voucher's header with its positions 2 and 3 (newHeader).
    VoucherHeader header(const QString& party, const QString& dept) { return newHeader(db.session(), party, dept); }
};

// The texts the header boxes and a grid row show of a header and a line, for saves made from texts as
// the window reads them.
inline std::array<QString, HeaderPos::Count_> headerTexts(const VoucherHeader& h) {
    std::array<QString, HeaderPos::Count_> texts;
    for (int i = 0; i < HeaderPos::Count_; ++i) texts[i] = h.text(i);
    return texts;
}

inline std::array<QString, LineCol::Count_> lineCells(const VoucherLine& l) {
    std::array<QString, LineCol::Count_> cells;
    for (int c = 0; c < LineCol::Count_; ++c) cells[c] = l.text(c);
    return cells;
}

inline VoucherLine line(const QString& goods, const QString& dept, std::optional<double> count,
                        std::optional<double> price, std::optional<double> amount, const QString& remark = {}) {
    VoucherLine l;
    l.headcode = goods;
    l.ckcode = dept;
    l.spdw = QStringLiteral("包");
    l.count = count;
    l.price = price;
    l.amount = amount;
    l.abs = remark;
    return l;
}

}  // namespace tv::test
