/*
 * Fills a database that already holds the delivered metadata with sample data: department, partner
 * and goods dictionaries, barcodes, opening balances, thirteen vouchers in each of the previous
 * and current periods, used flags, and one ordinary operator with seven voucher rights. It relies
 * on writeMetadata's stcs rows, which it updates, and on its kjrl calendar, which must cover today
 * and one month back. Everything runs in one transaction committed at the end. Random choices come
 * from a generator with a fixed seed, so the same today gives the same rows as long as the draws
 * keep their order.
 */
#include "store/connection.h"
#include "store/databasebuilder.h"
#include "store/passwordhash.h"

#include <QStringList>
#include <cmath>

namespace tv {

namespace {

// Each next call advances s, and the draws below come in a fixed order, so adding, removing or
// moving a call changes every later value.
struct Lcg {
    quint32 s = 20261213;
    int next(int lo, int hi) {  // inclusive
        // These are the classic C library rand() multiplier and increment; the unsigned product
        // wraps modulo 2^32.
        s = s * 1103515245u + 12345u;
        // Uses the upper 16 bits of the state, since the low bits of such a generator repeat with
        // short periods; hi must not be below lo. Example: next(0, 4) takes (s >> 16) % 5, a value
        // from 0 to 4.
        return lo + int((s >> 16) % quint32(hi - lo + 1));
    }
};

// Rounds to cents, with halves going away from zero: 3 × 0.30 is 0.8999999999999999 in doubles and
// comes out as 0.9.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// Used for both goods groups and goods items; groups leave unit and spec empty and price 0.
struct Goods {
    const char* code;
    const char* name;
    const char* spjm;
    const char* unit;
    double price;
    const char* spec;
};

}  // namespace

void DatabaseBuilder::addDemoData(Connection& conn, const QDate& today) {
    Transaction tx(conn);
    // A new generator on each call, so every run starts from the same state.
    Lcg rnd;

    // Only changes existing rows: a parameter missing from stcs would stay missing.
    conn.exec("UPDATE stcs SET valuenr=? WHERE sm='公司名称'", {QStringLiteral("青石县第一中学后勤处")});
    conn.exec("UPDATE stcs SET valuenr=? WHERE sm='地址'", {QStringLiteral("青石县文昌路18号")});
    conn.exec("UPDATE stcs SET valuenr=? WHERE sm='电话'", {QStringLiteral("0571-6688 1234")});

    // Indexed by a department's cg value; the demo uses 1, 2, 3 and 5, so entries 0 and 4 are
    // never read.
    const char* cgName[] = {"", "采购", "仓库", "营业部门", "", "业务员"};
    struct Dept {
        const char* code;
        const char* name;
        int cg;
        const char* shortCode;
        const char* phone;
    };
    const Dept depts[] = {
        {"01", "采购部门", 1, "CG", ""},          {"0101", "采购一组", 1, "CGY", "8801"},
        {"0102", "采购二组", 1, "CGE", "8802"},   {"02", "仓库", 2, "CK", ""},
        {"0201", "总仓库", 2, "ZCK", "8811"},     {"0202", "教学楼分库", 2, "JXL", "8812"},
        {"0203", "食堂库房", 2, "STK", "8813"},   {"03", "使用部门", 3, "SY", ""},
        {"0301", "校长办公室", 3, "XZB", "8821"}, {"0302", "教务处", 3, "JWC", "8822"},
        {"0303", "财务室", 3, "CWS", "8823"},     {"0304", "总务处", 3, "ZWC", "8824"},
        {"0305", "信息中心", 3, "XXZX", "8825"},  {"04", "业务员", 5, "YWY", ""},
        {"0401", "李建国", 5, "LJG", "13900000001"},
    };
    for (const Dept& d : depts) {
        const QString code = QString::fromUtf8(d.code);
        // point_h is half the code length: 1 for two-character codes, 2 for four. Four-character
        // codes get zzbj 1 and used_tag 0, two-character ones zzbj 0 and used_tag 1. shortCode is
        // stored in fzr.
        conn.exec("INSERT INTO bmzd(bmcode, name, cg, bmsm, fzr, dh, point_h, zzbj, used_tag) "
                  "VALUES (?,?,?,?,?,?,?,?,?)",
                  {code, QString::fromUtf8(d.name), d.cg, QString::fromUtf8(cgName[d.cg]),
                   QString::fromUtf8(d.shortCode), QString::fromUtf8(d.phone), code.size() / 2,
                   code.size() == 4 ? 1 : 0, code.size() == 4 ? 0 : 1});
    }

    struct Partner {
        const char* code;
        const char* name;
        const char* type;
        const char* shortCode;
        const char* phone;
        const char* address;
    };
    const Partner partners[] = {
        {"01", "供应商", "01", "GYS", "", ""},
        {"0101", "文达办公用品有限公司", "01", "WD", "0571-8801 2233", "青石县人民路56号"},
        {"0102", "华兴纸业", "01", "HX", "0571-8802 3344", "青石县工业园区8号"},
        {"0103", "东方清洁用品厂", "01", "DF", "0571-8803 4455", "临江市东方路2号"},
        {"0104", "恒通电脑耗材", "01", "HT", "0571-8804 5566", "青石县科技街12号"},
        {"0105", "安达劳保", "01", "AD", "0571-8805 6677", "临江市安达路9号"},
        {"02", "客户", "02", "KH", "", ""},
        {"0201", "青石县实验小学", "02", "SYXX", "0571-8806 7788", "青石县学府路1号"},
    };
    for (const Partner& p : partners) {
        const QString code = QString::fromUtf8(p.code);
        // Same level and flag rule as the departments; type goes into lsr, shortCode into dh,
        // phone into cz and address into dz.
        conn.exec("INSERT INTO wlzd(wlcode, name, lsr, dh, cz, dz, point_h, zzbj, used_tag) "
                  "VALUES (?,?,?,?,?,?,?,?,?)",
                  {code, QString::fromUtf8(p.name), QString::fromUtf8(p.type), QString::fromUtf8(p.shortCode),
                   QString::fromUtf8(p.phone), QString::fromUtf8(p.address), code.size() / 2,
                   code.size() == 4 ? 1 : 0, code.size() == 4 ? 0 : 1});
    }

    const Goods groups[] = {
        {"01", "办公用品", "BGYP", "", 0, ""},   {"0101", "纸张", "ZZ", "", 0, ""},
        {"0102", "书写工具", "SXGJ", "", 0, ""}, {"0103", "文件管理", "WJGL", "", 0, ""},
        {"02", "清洁用品", "QJYP", "", 0, ""},   {"0201", "洗涤用品", "XDYP", "", 0, ""},
        {"0202", "生活纸品", "SHZP", "", 0, ""}, {"0203", "清洁工具", "QJGJ", "", 0, ""},
        {"03", "电脑耗材", "DNHC", "", 0, ""},   {"0301", "打印耗材", "DYHC", "", 0, ""},
        {"0302", "存储介质", "CCJZ", "", 0, ""}, {"0303", "电脑配件", "DNPJ", "", 0, ""},
        {"04", "劳保用品", "LBYP", "", 0, ""},   {"0401", "防护用品", "FHYP", "", 0, ""},
        {"0402", "灯具电池", "DJDC", "", 0, ""},
    };
    const Goods goods[] = {
        {"0101001", "A4复印纸", "A4FYZ", "包", 24.50, "70克 500张"},
        {"0101002", "A3复印纸", "A3FYZ", "包", 48.00, "70克 500张"},
        {"0101003", "牛皮纸信封", "XF", "个", 0.30, "5号"},
        {"0101004", "便签纸", "BQZ", "本", 2.50, "76×76"},
        {"0101005", "稿纸", "GZ", "本", 3.00, "16开"},
        {"0102001", "黑色中性笔", "ZXB", "支", 1.50, "0.5mm"},
        {"0102002", "红色中性笔", "HZXB", "支", 1.50, "0.5mm"},
        {"0102003", "铅笔", "QB", "支", 0.80, "HB"},
        {"0102004", "白板笔", "BBB", "支", 3.50, "黑色"},
        {"0102005", "荧光笔", "YGB", "支", 2.00, "黄色"},
        {"0103001", "文件夹", "WJJ", "个", 6.00, "A4 双夹"},
        {"0103002", "档案盒", "DAH", "个", 8.50, "55mm"},
        {"0103003", "订书机", "DSJ", "个", 18.00, "12号"},
        {"0103004", "订书钉", "DSD", "盒", 2.00, "12号"},
        {"0103005", "回形针", "HXZ", "盒", 3.00, "29mm"},
        {"0201001", "洗手液", "XSY", "瓶", 12.80, "500ml"},
        {"0201002", "洗洁精", "XJJ", "瓶", 9.90, "1.5kg"},
        {"0201003", "洗衣粉", "XYF", "袋", 15.00, "2kg"},
        {"0201004", "消毒液", "XDY", "瓶", 11.50, "1.25L"},
        {"0202001", "卷纸", "JZ", "提", 32.00, "10卷"},
        {"0202002", "抽纸", "CZ", "包", 4.50, "200抽"},
        {"0202003", "擦手纸", "CSZ", "包", 6.00, "200张"},
        {"0203001", "拖把", "TB", "把", 25.00, "棉线"},
        {"0203002", "扫帚", "SZ", "把", 15.00, ""},
        {"0203003", "垃圾袋", "LJD", "卷", 5.00, "大号"},
        {"0203004", "抹布", "MB", "块", 3.00, ""},
        {"0301001", "激光打印机硒鼓", "XG", "个", 280.00, "88A"},
        {"0301002", "喷墨打印机墨盒", "MH", "个", 120.00, "黑色"},
        {"0301003", "针式打印机色带", "SD", "个", 35.00, "LQ-630K"},
        {"0302001", "U盘", "UP", "个", 45.00, "32G"},
        {"0302002", "移动硬盘", "YDYP", "个", 420.00, "1T"},
        {"0302003", "刻录光盘", "GP", "盒", 60.00, "DVD-R 50片"},
        {"0303001", "鼠标", "SB", "个", 35.00, "USB"},
        {"0303002", "键盘", "JP", "个", 65.00, "USB"},
        {"0303003", "网线", "WX", "米", 2.50, "超五类"},
        {"0401001", "劳保手套", "ST", "双", 3.50, "棉线"},
        {"0401002", "一次性口罩", "KZ", "盒", 25.00, "50只"},
        {"0401003", "工作服", "GZF", "套", 85.00, "均码"},
        {"0401004", "安全帽", "AQM", "顶", 28.00, ""},
        {"0402001", "节能灯泡", "JNDP", "个", 12.00, "18W"},
        {"0402002", "日光灯管", "RGDG", "根", 18.00, "T8 1.2m"},
        {"0402003", "5号电池", "DC", "节", 1.50, "碱性"},
        {"0402004", "7号电池", "QHDC", "节", 1.50, "碱性"},
        {"0101006", "A4复印纸", "A4FYZ", "箱", 118.00, "80克 5包"},
        {"0102006", "黑色中性笔芯", "BX", "支", 0.60, "0.5mm"},
        {"0103006", "长尾夹", "CWJ", "盒", 6.50, "32mm"},
        {"0201005", "玻璃清洁剂", "BLQJJ", "瓶", 13.00, "500ml"},
        {"0202004", "面巾纸", "MJZ", "盒", 5.50, "100抽"},
        {"0303004", "插线板", "CXB", "个", 39.00, "6位3米"},
        {"0402005", "手电筒", "SDT", "个", 22.00, "LED"},
    };
    // Groups get point_h 1 or 2 from their code length, zzbj 0 and used_tag 1.
    for (const Goods& g : groups)
        conn.exec("INSERT INTO spzd(headcode, name, spjm, point_h, zzbj, used_tag) VALUES (?,?,?,?,0,1)",
                  {QString::fromUtf8(g.code), QString::fromUtf8(g.name), QString::fromUtf8(g.spjm),
                   QString::fromUtf8(g.code).size() / 2});
    // Items have seven-character codes with fixed point_h 3, zzbj 1 and used_tag 0. spsj is the
    // price raised by a fifth and rounded, so 24.50 gives 29.40. bm_name matches the name of store
    // 0201.
    for (const Goods& g : goods)
        conn.exec("INSERT INTO spzd(headcode, name, spjm, spdw, sp_max, sp_mix, spgg, spcd, spbzqx, spsj, spdj, "
                  "bm_name, point_h, zzbj, used_tag) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,3,1,0)",
                  {QString::fromUtf8(g.code), QString::fromUtf8(g.name), QString::fromUtf8(g.spjm),
                   QString::fromUtf8(g.unit), 500.0, 10.0, QString::fromUtf8(g.spec), QStringLiteral("国产"), 720.0,
                   round2(g.price * 1.2), g.price, QStringLiteral("总仓库")});

    // A few goods items carry their maker's barcode (EAN-13), one a code of letters (Code 128).
    const char* barcodes[][2] = {{"0101001", "6901234567014"}, {"0201001", "6901234567021"},
                                 {"0402003", "6901234567038"}, {"0401001", "ST-3.5"}};
    for (const auto& b : barcodes)
        conn.exec("UPDATE spzd SET sptm=? WHERE headcode=?", {QString::fromUtf8(b[1]), QString::fromUtf8(b[0])});

    // Opening balances of the two main stores.
    const int nGoods = int(sizeof(goods) / sizeof(goods[0]));
    // The 50 items give 67 spye rows: every item gets one in 0201, and the 17 whose index is a
    // multiple of 3 also get one in 0202.
    for (int i = 0; i < nGoods; ++i) {
        const QStringList stores = i % 3 == 0 ? QStringList{"0201", "0202"} : QStringList{"0201"};
        for (const QString& store : stores) {
            // At least 5, so every item has a non-zero balance and the used_tag update below marks
            // all of them.
            const int count = rnd.next(5, 60);
            conn.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) "
                      "VALUES (?,?,'期初','0',?,?,?)",
                      {QString::fromUtf8(goods[i].code), store, count, goods[i].price,
                       round2(count * goods[i].price)});
        }
    }

    // Vouchers over the current and the previous period.
    struct Period {
        int year;
        QString month;
        QDate first;
        QDate last;
    };
    // Returns the kjrl period holding d, reading only the first row found, so the calendar must
    // cover d. ksrc and jsrc are read as text and parsed as ISO dates.
    auto periodOf = [&](const QDate& d) {
        RecordSet rs = conn.query("SELECT year, ye, ksrc, jsrc FROM kjrl WHERE ksrc<=? AND jsrc>=?", {d, d});
        return Period{rs.value(0, 0).toInt(), rs.value(0, 1).toString(), QDate::fromString(rs.value(0, 2).toString(), Qt::ISODate),
                      QDate::fromString(rs.value(0, 3).toString(), Qt::ISODate)};
    };
    // The previous period comes first, so its vouchers are numbered and drawn before the current
    // one's.
    const Period periods[] = {periodOf(today.addMonths(-1)), periodOf(today)};
    const char* stockInDepts[] = {"0101", "0102"};
    const char* suppliers[] = {"0101", "0102", "0103", "0104", "0105"};
    const char* stores[] = {"0201", "0202", "0203"};
    const char* users[] = {"0301", "0302", "0303", "0304", "0305"};

    for (int pi = 0; pi < 2; ++pi) {
        const Period& p = periods[pi];
        // Vouchers of the current period fall no later than today.
        const QDate lastDay = pi == 1 ? today : p.last;
        // When today is the period's first day, span is 0 and every voucher of that period falls
        // on that day without a draw.
        const int span = int(p.first.daysTo(lastDay));
        // Restarts in each period, so dj_id runs from 1 to 13 in both. voucher_n adds 1000 + 100 ×
        // period index, giving 1001 to 1013 and then 1101 to 1113.
        int number = 0;
        // kind, count of vouchers
        const struct { const char* kind; int n; } plan[] = {{"1", 6}, {"2", 2}, {"5", 3}, {"6", 2}};
        // Kinds 1, 2, 5 and 6 get 6, 2, 3 and 2 vouchers, 13 per period.
        for (const auto& k : plan) {
            for (int v = 0; v < k.n; ++v) {
                ++number;
                const QString kind = QString::fromUtf8(k.kind);
                const QDate rc = p.first.addDays(span <= 0 ? 0 : rnd.next(0, span));
                // Every previous-period voucher is posted. In the current period only the first of
                // each kind is, 4 of 13, and the rest keep check and keep_acc NULL.
                const bool posted = pi == 0 || v == 0;
                QVariant wlcode, bmcode;
                // Kinds 1 and 2 name a supplier and a purchasing group. Kind 6 names one of the
                // first two stores as bmcode. Kind 5 leaves both NULL.
                if (kind == "1" || kind == "2") {
                    wlcode = QString::fromUtf8(suppliers[rnd.next(0, 4)]);
                    bmcode = QString::fromUtf8(stockInDepts[rnd.next(0, 1)]);
                } else if (kind == "6") {
                    bmcode = QString::fromUtf8(stores[rnd.next(0, 1)]);
                }
                // check is quoted because it is an SQL keyword.
                conn.exec("INSERT INTO code(dj_id, voucher_n, wlcode, bmcode, bj, rc, mark_c, \"check\", keep_acc, "
                          "year, month) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                          {number, 1000 + pi * 100 + number, wlcode, bmcode, kind, rc, QStringLiteral("system"),
                           posted ? QVariant(QStringLiteral("system")) : QVariant(),
                           posted ? QVariant(QStringLiteral("system")) : QVariant(), p.year, p.month});
                const int lines = rnd.next(2, 5);
                // Transfers move goods from a store (the -1 row) to a department that uses them (the +1 row).
                const QString fromStore = QString::fromUtf8(stores[rnd.next(0, 1)]);
                // Both are drawn for every voucher, even for kinds that do not use them. fromStore
                // holds all kind 2 lines and the -1 side of kind 5.
                const QString toDept = QString::fromUtf8(users[rnd.next(0, 4)]);
                for (int l = 0; l < lines; ++l) {
                    // Items are drawn with repetition, so one voucher can list the same item
                    // twice.
                    const Goods& g = goods[rnd.next(0, nGoods - 1)];
                    // Kind 1 takes 10 to 100 units per line; the other kinds take 1 to 8.
                    const int count = kind == "1" ? rnd.next(10, 100) : rnd.next(1, 8);
                    const double amount = round2(count * g.price);
                    // Kind 1 lines go to any of the three stores, kind 6 to the voucher's bmcode,
                    // kind 5 to the receiving department, and kind 2 to fromStore.
                    QString store = kind == "1" ? QString::fromUtf8(stores[rnd.next(0, 2)]) : fromStore;
                    if (kind == "6") store = bmcode.toString();
                    if (kind == "5") store = toDept;
                    // +1 for kind 1 and for the first row of kind 5; -1 for kinds 2 and 6.
                    const int vals = kind == "1" ? 1 : kind == "5" ? 1 : -1;
                    const QString remark = l == 0 && kind == "6" ? QStringLiteral("破损") : QString();
                    // The id that insert returns for this row becomes the pair_id of the matching
                    // -1 row.
                    const qint64 shown =
                        conn.insert("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, spdw, count, price, amount, "
                              "abs, bj, vals) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                              {number, rc, p.year, p.month, QString::fromUtf8(g.code), store,
                               QString::fromUtf8(g.unit), count, g.price, amount,
                               remark.isEmpty() ? QVariant() : QVariant(remark), kind, vals});
                    if (kind == "5") {
                        // Same item, count, price and amount at fromStore, with vals -1 and no
                        // remark.
                        conn.exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, spdw, count, price, "
                                  "amount, bj, vals, pair_id) VALUES (?,?,?,?,?,?,?,?,?,?,'5',-1,?)",
                                  {number, rc, p.year, p.month, QString::fromUtf8(g.code), fromStore,
                                   QString::fromUtf8(g.unit), count, g.price, amount, shown});
                    }
                }
            }
        }
    }

    // Entries referenced by vouchers or by a non-zero opening balance are protected, as the dictionaries
    // count use.
    conn.exec("UPDATE spzd SET used_tag=1 WHERE headcode IN (SELECT headcode FROM ckv) OR headcode IN (SELECT "
              "headcode FROM spye WHERE coalesce(count,0)<>0 OR coalesce(amount,0)<>0)");
    // A department counts as used when it is a line's ckcode, a voucher's bmcode or the store of a
    // non-zero balance.
    conn.exec("UPDATE bmzd SET used_tag=1 WHERE bmcode IN (SELECT ckcode FROM ckv) "
              "OR bmcode IN (SELECT bmcode FROM code WHERE bmcode IS NOT NULL) OR bmcode IN (SELECT ckcode FROM "
              "spye WHERE coalesce(count,0)<>0 OR coalesce(amount,0)<>0)");
    // Partners are marked only through voucher headers; kinds 5 and 6 leave wlcode NULL, so those
    // vouchers mark none.
    conn.exec("UPDATE wlzd SET used_tag=1 WHERE wlcode IN (SELECT wlcode FROM code WHERE wlcode IS NOT NULL)");

    // A storekeeper with the voucher rights, password 123.
    const qint64 no = conn.insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES (?, ?, 0)",
                                  {QStringLiteral("王敏"), passwordhash::hash(QStringLiteral("123"))},
                                  QStringLiteral("czy_no"));
    // With sys_tag 0 this operator is passed over by grantBuiltInRights, so it holds only these
    // seven rights, stored under its name with the number insert returned.
    for (const char* right : {"填制入库单", "填制退货单", "填制调拨单", "填制报损单", "单据查询", "单据汇总",
                              "部门结存表"})
        conn.exec("INSERT INTO czy(name, czy_id, nr) VALUES (?,?,?)",
                  {QStringLiteral("王敏"), no, QString::fromUtf8(right)});
    // Nothing here is committed unless every statement above has succeeded.
    tx.commit();
}

}  // namespace tv
