#include "core/terms/codestructure.h"
#include "datafiles.h"
#include "oddfiles.h"
#include "exchange/importer.h"
#include "exchange/sheetreader.h"
#include "sheetfile.h"
#include "fixtures/isolatedsettings.h"
#include "fixtures/scriptrun.h"
#include "fixtures/testdb.h"
#include "store/connection.h"
#include "store/passwordhash.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// A file of the given bytes in the folder.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString file = dir.filePath(name);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(file));
    return file;
}

}  // namespace

// tallyvane --import from a script, on the database the settings name (the file, or the server), on a
// machine without a screen: the window's checks, the same list of refused values, nothing written.
class TestImportCommand : public QObject {
    Q_OBJECT
    IsolatedSettings m_settings;

    ScriptRunner m_program{TALLYVANE_BIN};
    using Run = ScriptRun;

private slots:
    // The goods file goes in; the bad file then exits non-zero, prints every refused value as the
    // window lists them and writes nothing; with --good-rows-only its one good row goes in.
    void goodsAndBadFile() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        useDatabase(db);
        Run r = m_program.run({"--import", "goods", data("goods-gb18030.csv"), "--user", "system"}, "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("已导入商品 12 条（新增 12，修改 0，拒绝 0）"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyname='system' AND czyxm='数据导入 商品 12 条'").toInt(), 1);

        const int before = db.conn().scalar("SELECT count(*) FROM spzd").toInt();
        r = m_program.run({"--import", "goods", data("goods-bad.xlsx"), "--user", "system"}, "system");
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        // The same list the preview shows, computed here on the same database.
        exchange::SheetRows rows;
        QString error;
        QVERIFY(test::readWhole(data("goods-bad.xlsx"), &rows, &error));
        exchange::Importer importer(db.session(), exchange::importKind("goods"));
        const QStringList expected = importer.check(rows, exchange::mapHeadings(exchange::importKind("goods"), rows)).errorLines();
        QCOMPARE(expected.size(), 8);
        QCOMPARE(r.err.trimmed().split('\n'), expected + QStringList{"有 8 行数据有错误，未导入任何数据！"});
        QVERIFY(r.err.contains("第 8 行 计量单位：“” —— 计量单位不能为空"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd").toInt(), before);

        r = m_program.run({"--import", "goods", data("goods-bad.xlsx"), "--good-rows-only", "--user", "system"}, "system");
        QCOMPARE(r.code, 0);
        // The good row and the first of two rows with one code.
        QCOMPARE(r.out.trimmed(), QStringLiteral("已导入商品 2 条（新增 2，修改 0，拒绝 8）"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd").toInt(), before + 2);
    }

    // A refused value is quoted with its control characters written out: a NUL does not cut the line and
    // an escape sequence from the file never reaches the terminal.
    void controlCharactersEscaped() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        useDatabase(db);
        QTemporaryDir dir;
        static const char bytes[] = "部门编码,部门名称,部门类别\n0201,仓\x1b[2J库\0名,2\n";
        const QString file = writeFile(dir, "dept.csv", QByteArray(bytes, sizeof bytes - 1));
        const QString name = db.conn().scalar("SELECT name FROM bmzd WHERE bmcode='0201'").toString();
        const Run r = m_program.run({"--import", "departments", file, "--update", "--user", "system"}, "system");
        QCOMPARE(r.code, 1);
        QVERIFY2(!r.err.contains(QChar(0x1b)) && !r.err.contains(QChar(0)), qPrintable(r.err));
        QVERIFY2(r.err.startsWith(QStringLiteral("第 2 行 部门名称：“仓\\x1B[2J库\\x00名” —— ")), qPrintable(r.err));
        QCOMPARE(db.conn().scalar("SELECT name FROM bmzd WHERE bmcode='0201'").toString(), name);
    }

    // --update changes existing entries; without it they are refused. Opening balances of one store come
    // with --department when the file has no store column.
    void updateAndOpening() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        useDatabase(db);
        QTemporaryDir dir;
        const QString file = writeFile(dir, "dept.csv", "部门编码,部门名称,部门类别\n0201,改名仓库,2\n");
        Run r = m_program.run({"--import", "departments", file, "--user", "system"}, "system");
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.startsWith("第 2 行 部门编码：“0201” —— 新的编码"));
        r = m_program.run({"--import", "departments", file, "--update", "--user", "system"}, "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(db.conn().scalar("SELECT name FROM bmzd WHERE bmcode='0201'").toString(), QStringLiteral("改名仓库"));

        const QString opening = dir.filePath("opening.csv");
        QFile o(opening);
        QVERIFY(o.open(QIODevice::WriteOnly));
        o.write("商品编码;数量;单价;金额\n0101003;7;2;\n");
        o.close();
        db.conn().exec("DELETE FROM spye WHERE headcode='0101003' AND ckcode='0203'");
        r = m_program.run({"--import", "opening", opening, "--user", "system"}, "system");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), QStringLiteral("缺少必需的列：仓库编码"));
        r = m_program.run({"--import", "opening", opening, "--department", "0203", "--user", "system"}, "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(db.conn().scalar("SELECT amount FROM spye WHERE headcode='0101003' AND ckcode='0203'").toDouble(), 14.0);
    }

    // --import opening --update while a period is closed: one line naming the earliest closed period, exit 1,
    // nothing changed; reopened, the same file goes in.
    void openingWhileClosed() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        useDatabase(db);
        db.conn().exec("DELETE FROM kjrl WHERE ksrc<'2026-11-01'");
        const Period november = AccountingCalendar::load(db.conn()).first();
        AccountingCalendar::setClosed(db.conn(), november, true, "system");
        QTemporaryDir dir;
        const QString file = writeFile(dir, "opening.csv", "仓库编码,商品编码,数量,单价\n0201,0101001,7,2\n");
        const double before = db.conn().scalar("SELECT sum(count) FROM spye WHERE ckcode='0201'").toDouble();
        Run r = m_program.run({"--import", "opening", file, "--update", "--user", "system"}, "system");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), QStringLiteral("已有结账的会计期间（2026年11月），期初数据不能修改！"));
        QCOMPARE(db.conn().scalar("SELECT sum(count) FROM spye WHERE ckcode='0201'").toDouble(), before);
        AccountingCalendar::setClosed(db.conn(), november, false, "system");
        r = m_program.run({"--import", "opening", file, "--update", "--user", "system"}, "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(db.conn().scalar("SELECT count FROM spye WHERE ckcode='0201' AND headcode='0101001'").toDouble(), 7.0);
    }

    // A file that cannot be read through is one line in Chinese about the file, exit 1, nothing written,
    // and no exception's words. The program's own export read back with --update changes nothing: every
    // row 不变, nothing logged.
    void damagedFileAndOwnExport() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        useDatabase(db);
        QTemporaryDir dir;
        const QString zz = dir.filePath("zz.xlsx");
        QVERIFY(writeZip(zz, bookParts(goodsWithCell("ZZZZZZ2"))));
        Run r = m_program.run({"--import", "goods", zz, "--user", "system"}, "system");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), QStringLiteral("文件已损坏（zz.xlsx：单元格 ZZZZZZ2 超出工作表的最后一列 XFD），没有导入任何数据"));

        const QString goods = "SELECT headcode, name, spjm, spdw, sp_max, sp_mix, spgg, spcd, spbzqx, spsj FROM spzd ORDER BY headcode";
        const auto rows = [&] {
            QStringList out;
            const RecordSet rs = db.conn().query(goods);
            for (int i = 0; i < rs.rowCount(); ++i) {
                QStringList row;
                for (int c = 0; c < rs.columnCount(); ++c) row << (rs.value(i, c).isNull() ? "<null>" : rs.value(i, c).toString());
                out << row.join('|');
            }
            return out;
        };
        db.conn().exec("UPDATE spzd SET spgg='', spbzqx=365 WHERE headcode='0101001'");
        const QStringList before = rows();
        const int n = db.conn().scalar("SELECT count(*) FROM spzd").toInt();
        const QString file = dir.filePath("goods.csv");
        r = m_program.run({"--export", "goods", file, "--user", "system"}, "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = m_program.run({"--import", "goods", file, "--update", "--user", "system"}, "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("已导入商品 0 条（新增 0，修改 0，不变 %1，拒绝 0）").arg(n));
        QCOMPARE(rows(), before);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm LIKE '数据导入%'").toInt(), 0);
    }

    // Wrong use and refusals are one line each: the target, the file type, the password, the right.
    void refusals() {
        TestDb db;
        useDatabase(db);
        const qint64 id = db.conn().insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('clerk', ?, 0)",
                                           {passwordhash::hash("pw")}, "czy_no");
        db.conn().exec("INSERT INTO czy(name, czy_id, nr) VALUES ('clerk', ?, '商品设置')", {id});
        const QString csv = data("goods-utf8-bom.csv");
        struct Case {
            QStringList args;
            QByteArray password;
            int code;
            QString message;
        };
        const QList<Case> cases{
            {{"--import", "stock", csv, "--user", "system"}, "system", 2,
             "不能导入“stock”：可导入的有 goods、departments、suppliers、opening、counts"},
            {{"--import", "goods", "x.txt", "--user", "system"}, "system", 2, "只能导入 .xlsx 或 .csv 文件！"},
            {{"--import", "goods", csv}, "system", 2, "请用 --user 指定操作员！"},
            {{"--import", "goods", csv, "--user", "system"}, "wrong", 1, "口令错误!"},
            {{"--import", "suppliers", csv, "--user", "clerk"}, "pw", 1, "操作员 clerk 没有“供应商设置”的权限，不能导入！"},
        };
        for (const Case& c : cases) {
            const Run r = m_program.run(c.args, c.password);
            QCOMPARE(r.code, c.code);
            QCOMPARE(r.err.trimmed(), c.message);
        }
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd WHERE headcode LIKE '09%'").toInt(), 0);
    }
};

QTEST_MAIN(TestImportCommand)
#include "test_importcommand.moc"
