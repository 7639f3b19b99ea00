#include "store/schema.h"

#include "store/connection.h"

#include <QStringList>

namespace tv::schema {

namespace {

// Booleans are INTEGER 0/1, dates TEXT 'YYYY-MM-DD', times TEXT 'YYYY-MM-DD HH:MM:SS' local,
// numbers REAL, counters INTEGER PRIMARY KEY AUTOINCREMENT.
const char* kTables = R"SQL(
CREATE TABLE ztinfo (
  gys_cd INTEGER NOT NULL, gys_1 INTEGER NOT NULL, gys_2 INTEGER NOT NULL, gys_3 INTEGER NOT NULL,
  ly_cd INTEGER NOT NULL, ly_1 INTEGER NOT NULL, ly_2 INTEGER NOT NULL, ly_3 INTEGER NOT NULL,
  spkm_cd INTEGER NOT NULL, spkm_1 INTEGER NOT NULL, spkm_2 INTEGER NOT NULL, spkm_3 INTEGER NOT NULL,
  spkm_4 INTEGER NOT NULL, spkm_5 INTEGER NOT NULL, spkm_6 INTEGER NOT NULL
);
CREATE TABLE kjrl (
  year INTEGER NOT NULL, ye INTEGER NOT NULL, ksrc TEXT NOT NULL, jsrc TEXT NOT NULL,
  bj INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (year, ye)
);
CREATE TABLE bmzd (
  bmcode TEXT PRIMARY KEY, name TEXT, cg INTEGER, bmsm TEXT, fzr TEXT, dh TEXT,
  point_h INTEGER, zzbj INTEGER NOT NULL DEFAULT 0, used_tag INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE wlzd (
  wlcode TEXT PRIMARY KEY, name TEXT, lsr TEXT, dh TEXT, cz TEXT, yddh TEXT, ch TEXT, dz TEXT,
  frdb TEXT, zh TEXT, sh TEXT, point_h INTEGER,
  zzbj INTEGER NOT NULL DEFAULT 0, used_tag INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE spzd (
  headcode TEXT PRIMARY KEY, name TEXT, spjm TEXT, spdw TEXT, sp_max REAL, sp_mix REAL, spgg TEXT,
  spcd TEXT, spbzqx REAL, spsj REAL, spdj REAL, bm_name TEXT, point_h INTEGER,
  zzbj INTEGER NOT NULL DEFAULT 0, used_tag INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE spye (
  id INTEGER PRIMARY KEY AUTOINCREMENT, headcode TEXT, ckcode TEXT, month TEXT, bj TEXT,
  count REAL, price REAL, amount REAL
);
CREATE TABLE code (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dj_id INTEGER NOT NULL,
  voucher_n INTEGER,
  wlcode TEXT,
  bmcode TEXT,
  bj TEXT NOT NULL DEFAULT '1',
  rc TEXT,
  mark_c TEXT,
  "check" TEXT,
  keep_acc TEXT,
  abs TEXT,
  year INTEGER NOT NULL,
  month TEXT NOT NULL
);
CREATE TABLE ckv (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dj_id INTEGER NOT NULL,
  rc TEXT,
  year INTEGER NOT NULL,
  month TEXT NOT NULL,
  headcode TEXT,
  ckcode TEXT,
  spdw TEXT,
  count REAL,
  price REAL,
  amount REAL,
  abs TEXT,
  bj TEXT NOT NULL DEFAULT '1',
  vals INTEGER NOT NULL DEFAULT 1,
  pair_id INTEGER
);
CREATE TABLE czyzd (
  czy_no INTEGER PRIMARY KEY AUTOINCREMENT, czy_name TEXT NOT NULL UNIQUE, czy_pass TEXT,
  sys_tag INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE czy (name TEXT NOT NULL, czy_id INTEGER, nr TEXT NOT NULL);
CREATE TABLE czyrz (
  tag INTEGER PRIMARY KEY AUTOINCREMENT, czyname TEXT, czyxm TEXT,
  init_time TEXT DEFAULT (datetime('now','localtime')), last_time TEXT
);
CREATE TABLE dh_codedict (
  table_code TEXT NOT NULL, can_show TEXT, xh INTEGER, colm_code TEXT, colm_name TEXT,
  colm_type TEXT, colm_cd INTEGER, nullbj TEXT, CHECK_value TEXT
);
CREATE TABLE schema_info (version INTEGER NOT NULL);
)SQL";

// A transfer's partner (-1) row points at its shown (+1) row through pair_id.
// The stock balance reads a store's lines from ckv_store_date alone (it covers the figures it sums);
// the query and the summary of a kind over a date range start from ckv_kind_date.
const char* kIndexes = R"SQL(
CREATE UNIQUE INDEX code_period_number ON code(year, month, dj_id);
CREATE INDEX code_kind ON code(bj, year, month);
CREATE INDEX ckv_voucher ON ckv(dj_id, year, month);
CREATE INDEX ckv_store_date ON ckv(ckcode, rc, headcode, bj, vals, count, amount);
CREATE INDEX ckv_kind_date ON ckv(bj, rc);
CREATE INDEX ckv_goods ON ckv(headcode);
CREATE INDEX ckv_pair ON ckv(pair_id);
CREATE INDEX spye_goods ON spye(headcode, ckcode);
CREATE INDEX spye_store ON spye(ckcode);
CREATE INDEX czy_name ON czy(name);
CREATE INDEX czyrz_open ON czyrz(czyxm, last_time);
CREATE INDEX bmzd_dh ON bmzd(dh);
CREATE INDEX wlzd_dh ON wlzd(dh);
CREATE INDEX spzd_spjm ON spzd(spjm);
CREATE INDEX spzd_name ON spzd(name);
CREATE INDEX kjrl_dates ON kjrl(ksrc, jsrc);
)SQL";

// Lines of stock-in and return vouchers, and of transfer and loss vouchers, with their names.
const char* kViews = R"SQL(
CREATE VIEW ckvview AS
SELECT ckv.id AS id, ckv.rc AS rc, ckv.dj_id AS dj_id, code.voucher_n AS voucher_n,
       spzd.name AS "spzd.name", wlzd.name AS "wlzd.name", bmzd_1.name AS "bmzd_1.name",
       bmzd.name AS "bmzd.name", ckv.count AS count, ckv.price AS price, ckv.amount AS amount,
       ckv.vals AS vals, code.mark_c AS mark_c, code."check" AS "check", code.keep_acc AS keep_acc,
       code.wlcode AS wlcode, code.bmcode AS bmcode, ckv.ckcode AS ckcode, ckv.headcode AS headcode,
       ckv.spdw AS spdw, ckv.abs AS abs, ckv.year AS year, ckv.month AS month, ckv.bj AS bj
FROM ckv
INNER JOIN code ON code.dj_id = ckv.dj_id AND code.year = ckv.year AND code.month = ckv.month
                AND code.bj = ckv.bj
LEFT JOIN spzd ON spzd.headcode = ckv.headcode
LEFT JOIN wlzd ON wlzd.wlcode = code.wlcode
LEFT JOIN bmzd AS bmzd_1 ON bmzd_1.bmcode = ckv.ckcode
LEFT JOIN bmzd ON bmzd.bmcode = code.bmcode
WHERE ckv.bj IN ('1', '2');

CREATE VIEW ckvbstbview AS
SELECT ckv.id AS id, ckv.rc AS rc, ckv.dj_id AS dj_id, code.voucher_n AS voucher_n,
       spzd.name AS "spzd.name", bmzd.name AS "bmzd.name", ckv.count AS count, ckv.price AS price,
       ckv.amount AS amount, ckv.vals AS vals, code.mark_c AS mark_c, code."check" AS "check",
       code.keep_acc AS keep_acc, ckv.ckcode AS ckcode, ckv.headcode AS headcode, ckv.spdw AS spdw,
       ckv.abs AS abs, code.bj AS "code.bj", ckv.bj AS "ckv.bj", ckv.year AS year, ckv.month AS month,
       code.bmcode AS bmcode
FROM ckv
INNER JOIN code ON code.dj_id = ckv.dj_id AND code.year = ckv.year AND code.month = ckv.month
                AND code.bj = ckv.bj
LEFT JOIN spzd ON spzd.headcode = ckv.headcode
LEFT JOIN bmzd ON bmzd.bmcode = ckv.ckcode
WHERE ckv.bj IN ('5', '6');

CREATE VIEW spyeview AS
SELECT spye.id AS id, spye.headcode AS headcode, spzd.name AS name, spye.ckcode AS ckcode,
       spye.count AS count, spye.price AS price, spye.amount AS amount
FROM spye LEFT JOIN spzd ON spzd.headcode = spye.headcode
WHERE trim(spye.month) = '期初';
)SQL";

// The system parameters; also created on its own when a database lacks it.
const char* kParameterTable = R"SQL(
CREATE TABLE stcs (
  id INTEGER PRIMARY KEY AUTOINCREMENT, sm VARCHAR(50), valuenr VARCHAR(50), lx VARCHAR(50),
  xh INTEGER, ToolTipText VARCHAR(50)
);
)SQL";

}  // namespace

void create(Connection& conn) {
    Transaction tx(conn);
    conn.execScript(QString::fromUtf8(kTables));
    createParameterTable(conn);
    conn.execScript(QString::fromUtf8(kIndexes));
    conn.execScript(QString::fromUtf8(kViews));
    conn.exec("INSERT INTO schema_info(version) VALUES (?)", {kVersion});
    tx.commit();
}

void createParameterTable(Connection& conn) { conn.execScript(QString::fromUtf8(kParameterTable)); }

QStringList requiredTables() {
    return {"ztinfo", "kjrl",  "bmzd", "wlzd",        "spzd",    "spye",        "code",
            "ckv",    "czyzd", "czy",  "czyrz",       "stcs",    "dh_codedict", "ckvview",
            "ckvbstbview", "spyeview"};
}

void ensureScratchTables(Connection& conn) {
    conn.execScript(QString::fromUtf8(R"SQL(
CREATE TEMP TABLE IF NOT EXISTS djdy (id INTEGER PRIMARY KEY AUTOINCREMENT, dj_id INTEGER, headcode TEXT, spdw TEXT, count REAL, price REAL, amount REAL);
CREATE TEMP TABLE IF NOT EXISTS hz (ckcode TEXT, headcode TEXT, count REAL, price REAL, amount REAL);
CREATE TEMP TABLE IF NOT EXISTS sfjctemp (headcode TEXT, jysl REAL DEFAULT 0, jyje REAL DEFAULT 0,
  rksl REAL DEFAULT 0, rkje REAL DEFAULT 0, cksl REAL DEFAULT 0, ckje REAL DEFAULT 0);
CREATE TEMP TABLE IF NOT EXISTS sfjctemp1 (headcode TEXT, 上期数量 REAL, 上期金额 REAL, 入库数量 REAL,
  入库金额 REAL, 出库数量 REAL, 出库金额 REAL, 结存数量 REAL, 结存金额 REAL);
)SQL"));
}

}  // namespace tv::schema
