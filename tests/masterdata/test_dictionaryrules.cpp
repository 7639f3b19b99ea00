// The rules of the code structure, the calendar and the code dictionary editor, without a window.
#include "core/dictionaries/codedictionary.h"
#include "core/terms/codestructure.h"
#include "fixtures/testdb.h"
#include "store/connection.h"

#include <QtTest>

using namespace tv;

namespace {

// The structure handed to the code checks below: with it, codes of 2, 4 and 6 characters are
// levels 1 to 3, and a code over 6 characters exceeds the total length.
const QVector<int> k222{3, 2, 2, 2};

// A department as if stored earlier (its dictionary's flags as the window leaves them).
void addDept(Connection& c, const QString& code, const QString& name = QStringLiteral("部门")) {
    // Written with raw SQL as a stored leaf of category 2, not yet in use, then settled so the
    // dictionary's derived flags agree with the new row.
    c.exec("INSERT INTO bmzd(bmcode, name, cg, bmsm, zzbj, used_tag) VALUES (?,?,2,'仓库',1,0)", {code, name});
    test::settleDictionaries(c);
}

// A NULL result reads as 0.
int intOf(Connection& c, const QString& sql, const QVariantList& p = {}) { return c.scalar(sql, p).toInt(); }

// The fewest values a goods item needs to pass storing: code, name and a unit, since an item
// without a unit is refused.
CodeDictionary::Values goodsValues(const QString& code, const QString& name) {
    return {{"headcode", code}, {"name", name}, {"spdw", QStringLiteral("个")}};
}

}  // namespace

// Checks the code structure, the accounting calendar and the dictionary editor's rules directly
// against the database, with no window shown.
class TestDictionaryRules : public QObject {
    Q_OBJECT
private slots:
    // The expected level count is the number of leading non-zero lengths: {2, 2, 0} gives 2, {1,
    // 0, 0, 0, 0, 0} gives 1.
    void levelCountsWrittenOnSave_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QVector<int>>("lengths");
        QTest::addColumn<int>("count");
        QTest::newRow("suppliers 2,0,0") << int(StructureRow::Suppliers) << QVector<int>{2, 0, 0} << 1;
        QTest::newRow("suppliers 2,2,0") << int(StructureRow::Suppliers) << QVector<int>{2, 2, 0} << 2;
        QTest::newRow("suppliers 2,2,2") << int(StructureRow::Suppliers) << QVector<int>{2, 2, 2} << 3;
        QTest::newRow("departments 2,2,2") << int(StructureRow::Departments) << QVector<int>{2, 2, 2} << 3;
        QTest::newRow("goods 2,2,3,0,0,0") << int(StructureRow::Goods) << QVector<int>{2, 2, 3, 0, 0, 0} << 3;
        QTest::newRow("goods 1,0,0,0,0,0") << int(StructureRow::Goods) << QVector<int>{1, 0, 0, 0, 0, 0} << 1;
    }
    void levelCountsWrittenOnSave() {
        QFETCH(int, row);
        QFETCH(QVector<int>, lengths);
        QFETCH(int, count);
        test::TestDb db;
        CodeStructure s = CodeStructureRules::load(db.conn());
        // Only the row under test is replaced; the other rows keep what the database delivered.
        s.row(StructureRow(row)) = lengths;
        QVERIFY(!CodeStructureRules::save(db.conn(), s));
        // Indexed by the row's enum value, so this order has to follow StructureRow's: suppliers,
        // departments, goods.
        const char* prefix[] = {"gys", "ly", "spkm"};
        RecordSet rs = db.conn().query("SELECT * FROM ztinfo");
        QCOMPARE(rs.rowCount(), 1);
        // ztinfo holds a count column "<prefix>_cd" and one length column per level, "<prefix>_1"
        // onwards.
        QCOMPARE(rs.value(0, QString("%1_cd").arg(prefix[row])).toInt(), count);
        for (int i = 0; i < lengths.size(); ++i)
            QCOMPARE(rs.value(0, QString("%1_%2").arg(prefix[row]).arg(i + 1)).toInt(), lengths[i]);
        // Loading again must give back exactly what was saved, every row included.
        QCOMPARE(CodeStructureRules::load(db.conn()), s);
    }

    void levelChecks() {
        // Suppliers: level 3 without level 2; the focus goes to level 1 when that is empty too.
        LevelCheck c = CodeStructureRules::levelChanged(StructureRow::Suppliers, 2, {2, 0, 2});
        QCOMPARE(c.message.value_or(""), QStringLiteral("上级长度未定义"));
        QCOMPARE(c.resetTo.value_or(-1), 0);
        QCOMPARE(c.focusLevel, 1);
        // With both upper levels empty the focus goes to the first level.
        QCOMPARE(CodeStructureRules::levelChanged(StructureRow::Suppliers, 2, {0, 0, 2}).focusLevel, 0);
        QVERIFY(!CodeStructureRules::levelChanged(StructureRow::Suppliers, 2, {2, 2, 2}).message);
        // Departments and goods refuse with a message ending in an exclamation mark, suppliers
        // without one.
        c = CodeStructureRules::levelChanged(StructureRow::Departments, 2, {2, 0, 1});
        QCOMPARE(c.message.value_or(""), QStringLiteral("上级长度未定义！"));
        QCOMPARE(c.focusLevel, 1);
        // Goods level index 4 is set while index 3 is 0, so the focus goes to index 3.
        c = CodeStructureRules::levelChanged(StructureRow::Goods, 4, {2, 2, 3, 0, 1, 0});
        QCOMPARE(c.message.value_or(""), QStringLiteral("上级长度未定义！"));
        QCOMPARE(c.focusLevel, 3);
        // Level 2 changes are not checked.
        QVERIFY(!CodeStructureRules::levelChanged(StructureRow::Goods, 1, {2, 0, 0, 0, 0, 0}).message);
    }

    void rowTextsMustBeWholeNumbers() {
        QVector<int> v;
        // A row of texts is parsed into lengths; the refusal names the row and the level and
        // points at the failing box by its index in the row.
        auto r = CodeStructureRules::parseRow(StructureRow::Departments, {"2", "x", "0"}, &v);
        QVERIFY(r);
        QVERIFY(r->text.startsWith(QStringLiteral("部门级别长度二级")));
        QCOMPARE(r->field, 1);  // the second level of the row
        // Each of these inputs is refused; only the last, valid row writes its lengths to v.
        QVERIFY(CodeStructureRules::parseRow(StructureRow::Goods, {"2", "4", "0", "0", "0", "0"}, &v));  // over 3
        QVERIFY(CodeStructureRules::parseRow(StructureRow::Suppliers, {"0", "0", "0"}, &v));           // level 1 empty
        QVERIFY(CodeStructureRules::parseRow(StructureRow::Suppliers, {"2", "0", "2"}, &v));           // a gap
        QVERIFY(!CodeStructureRules::parseRow(StructureRow::Goods, {"2", "2", "3", "0", "0", "0"}, &v));
        QCOMPARE(v, (QVector<int>{2, 2, 3, 0, 0, 0}));
    }

    // The department dictionary holds an entry, so its lengths are fixed while the other rows stay
    // editable.
    void lengthsOfAUsedDictionaryAreNotRewritten() {
        test::TestDb db;
        addDept(db.conn(), "01");
        CodeStructure s = CodeStructureRules::load(db.conn());
        s.ly = {3, 0, 0};
        auto r = CodeStructureRules::save(db.conn(), s);
        QVERIFY(r);
        QVERIFY(r->text.contains(QStringLiteral("部门级别长度")));
        // The delivered first department level length, 2, stays in ztinfo.
        QCOMPARE(intOf(db.conn(), "SELECT ly_1 FROM ztinfo"), 2);
        // The other rows are free.
        s = CodeStructureRules::load(db.conn());
        s.gys = {3, 3, 0};
        QVERIFY(!CodeStructureRules::save(db.conn(), s));
        // The supplier dictionary has no entry here, so its new second length is written.
        QCOMPARE(intOf(db.conn(), "SELECT gys_2 FROM ztinfo"), 3);
    }

    void calendarYearAddedAndChecked() {
        test::TestDb db;  // monthly periods 2024..2029
        QVector<Period> cal = AccountingCalendar::load(db.conn());
        // Six years of twelve monthly periods.
        QCOMPARE(cal.size(), 72);
        // The added year follows the last stored year; its February ends on the 28th because 2030
        // is not a leap year.
        const QVector<Period> next = AccountingCalendar::nextYear(cal, db.session().today());
        QCOMPARE(next.size(), 12);
        QCOMPARE(next.first().year, 2030);
        QCOMPARE(next.first().ksrc, QDate(2030, 1, 1));
        QCOMPARE(next[1].jsrc, QDate(2030, 2, 28));
        QCOMPARE(next.last().jsrc, QDate(2030, 12, 31));
        // The whole calendar, old periods and new year together, is handed to save.
        QVERIFY(!AccountingCalendar::save(db.conn(), cal + next));
        QCOMPARE(intOf(db.conn(), "SELECT count(*) FROM kjrl WHERE year=2030"), 12);

        cal = AccountingCalendar::load(db.conn());
        // Passes when validation refuses with the expected text and names a faulty row; otherwise
        // it prints what validation said, to show why the check failed.
        auto refused = [&](QVector<Period> c, const QString& part) {
            int row = -1;
            auto r = AccountingCalendar::validate(c, &row);
            if (!r || !r->text.contains(part)) qWarning() << (r ? r->text : QString("passed"));
            return r && r->text.contains(part) && row >= 0;
        };
        QVector<Period> c = cal;
        // Period 6 now ends on the day period 7 starts, so the two share a day.
        c[5].jsrc = c[6].ksrc;  // runs into the next period
        QVERIFY(refused(c, QStringLiteral("重叠")));
        c = cal;
        // Start one day after end.
        c[5].ksrc = c[5].jsrc.addDays(1);
        QVERIFY(refused(c, QStringLiteral("开始日期不能晚于结束日期")));
        c = cal;
        // Period 6 ends two days early, so period 7 no longer starts on the day after it.
        c[5].jsrc = c[5].jsrc.addDays(-2);  // a gap before period 7
        QVERIFY(refused(c, QStringLiteral("开始日期应为")));
        // A copy of the last period keeps its year and period number; though its dates follow on,
        // that pair repeats.
        Period dup = cal.last();
        dup.stored = false;
        dup.ksrc = dup.jsrc.addDays(1);
        dup.jsrc = dup.ksrc.addDays(10);
        QVERIFY(refused(cal + QVector<Period>{dup}, QStringLiteral("重复")));
        // Nothing of a refused calendar is written.
        QVERIFY(AccountingCalendar::save(db.conn(), c));
        QCOMPARE(AccountingCalendar::load(db.conn()), cal);
    }

    // Closing a period closes every period up to it; reopening one reopens it and every later
    // period.
    void closedPeriodsStayAsTheyAre() {
        test::TestDb db;
        QVector<Period> cal = AccountingCalendar::load(db.conn());
        // Closing 2024/3 marks periods 1, 2 and 3 of 2024.
        AccountingCalendar::setClosed(db.conn(), cal[2], true);  // closes 2024/1..3
        QCOMPARE(intOf(db.conn(), "SELECT count(*) FROM kjrl WHERE bj=1"), 3);
        QVector<Period> c = cal;  // read before closing: the window's stale copy
        // Moving the end of February and the start of March touches the closed March, so the whole
        // save is refused.
        c[1].jsrc = c[1].jsrc.addDays(-1);
        c[2].ksrc = c[2].ksrc.addDays(-1);
        auto r = AccountingCalendar::save(db.conn(), c);
        QVERIFY(r);
        QVERIFY(r->text.contains(QStringLiteral("已结账")));
        // February 2024 keeps its 29th as end date, being a leap year.
        QCOMPARE(db.conn().scalar("SELECT jsrc FROM kjrl WHERE year=2024 AND ye=2").toString(), QString("2024-02-29"));
        // Only 2024/1 remains closed.
        AccountingCalendar::setClosed(db.conn(), cal[1], false);  // reopens 2024/2 and later
        QCOMPARE(intOf(db.conn(), "SELECT count(*) FROM kjrl WHERE bj=1"), 1);
    }

    // One set of rows per dictionary, all under the 2,2,2 structure, with 01 and 0101 stored
    // beforehand.
    void codeCheckFor222_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("addState");
        QTest::addColumn<QString>("message");
        for (const DictionaryKind* k : DictionaryKind::all()) {
            const QByteArray n = k->windowName.toLatin1();
            // Each dictionary names its own codes in the length messages.
            const QString noun = k->id == DictionaryKind::Id::Departments ? QStringLiteral("部门编码")
                                 : k->id == DictionaryKind::Id::Goods     ? QStringLiteral("商品编码")
                                                                          : QStringLiteral("供应商编码");
            // A one-character code is shorter than the first level, so the message asks for length
            // 2.
            QTest::newRow(n + " 1") << k->windowName << "1" << true << noun + QStringLiteral("长度应为2");
            // Three characters lie between levels 1 and 2, so the message asks for the level 2
            // length of 4.
            QTest::newRow(n + " 3") << k->windowName << "013" << true << noun + QStringLiteral("长度应为4");
            // Seven characters exceed the total length of 6.
            QTest::newRow(n + " 7") << k->windowName << "0101011" << true << noun + QStringLiteral("长度超过定义总长度6");
            // 0201's parent 02 is not stored; the expected text is the same in every dictionary.
            QTest::newRow(n + " no parent") << k->windowName << "0201" << true << QStringLiteral("上级商品未定义！");
            const QString duplicate = k->id == DictionaryKind::Id::Departments ? QStringLiteral("部门编码重复！")
                                      : k->id == DictionaryKind::Id::Goods     ? QStringLiteral("商品编码重复！")
                                                                               : QStringLiteral("供应商编码重复！");
            // 0101 is already stored, so adding it again is refused.
            QTest::newRow(n + " duplicate") << k->windowName << "0101" << true << duplicate;
            // In edit state the entry's own code is accepted.
            QTest::newRow(n + " own code") << k->windowName << "0101" << false << QString();
            // 010102 sits under the stored 0101 and is free.
            QTest::newRow(n + " free level 3") << k->windowName << "010102" << true << QString();
        }
    }
    void codeCheckFor222() {
        QFETCH(QString, window);
        QFETCH(QString, code);
        QFETCH(bool, addState);
        QFETCH(QString, message);
        test::TestDb db;
        const DictionaryKind& k = *DictionaryKind::byWindowName(window);
        // Only code and name are written, so this runs the same for all three tables.
        for (const char* c : {"01", "0101"})
            db.conn().exec(QString("INSERT INTO %1(%2, name) VALUES (?, 'x')").arg(k.table, k.codeColumn), {c});
        test::settleDictionaries(db.conn());
        CodeDictionary d(db.conn(), k, k222);
        // In edit state the entry's present code goes as the third argument, which lets the check
        // accept the entry's own code.
        const CodeCheck c = d.sphao_chec(code, addState, addState ? QString() : code);
        QCOMPARE(c.refusal ? c.refusal->text : QString(), message);
        if (c.refusal) QCOMPARE(c.refusal->icon, MsgIcon::Critical);
        // An accepted code's level is its length over 2: 0101 gives 2, 010102 gives 3.
        if (message.isEmpty()) QCOMPARE(c.level, code.size() / 2);
        // Departments and partners have the code typed anew after a duplicate; goods keep it in the box.
        if (c.duplicate)
            QCOMPARE(c.refusal->field, k.id == DictionaryKind::Id::Goods ? 0 : CodeDictionary::kCodeToRetype);
        // Changing an entry's code to another existing code is refused.
        if (!addState) QVERIFY(d.sphao_chec("01", false, code).duplicate);
    }

    // Codes are ASCII digits and letters: control characters (NUL too), blanks, signs, other scripts and
    // invisible characters are refused by the code check and by storing, in every dictionary.
    void codesAreDigitsAndLetters_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("code");
        // Each code starts or ends with a character that is not an ASCII digit or letter.
        const QString bad[] = {QString("0") + QChar(1), QString("0") + QChar(0), QStringLiteral("0😀"),
                               QStringLiteral("0 "),        QStringLiteral("0-"),      QStringLiteral("0号"),
                               QStringLiteral("01\u200b"), QStringLiteral("\u202e01")};
        for (const char* w : {"Form_bmbmdy", "Form_spbmdy", "Form_wlbmdy"})
            for (int i = 0; i < 8; ++i) QTest::newRow(QByteArray(w) + " " + QByteArray::number(i)) << w << bad[i];
    }
    void codesAreDigitsAndLetters() {
        QFETCH(QString, window);
        QFETCH(QString, code);
        test::TestDb db;
        const DictionaryKind& k = *DictionaryKind::byWindowName(window);
        CodeDictionary d(db.conn(), k, k222);
        // Add state, so no present code is passed.
        const CodeCheck c = d.sphao_chec(code, true);
        QCOMPARE(c.refusal ? c.refusal->text : QString(), QStringLiteral("编码只能由数字和字母组成！"));
        // One map for all three dictionaries, holding the columns each needs; a store with code A1
        // below succeeds, so the other dictionaries' keys cause no refusal.
        CodeDictionary::Values v{{k.codeColumn, code}, {"name", "x"}, {"cg", "2"}, {"lsr", "01"}, {"spdw", "个"}};
        QCOMPARE(d.store(v).value_or(Refusal{}).text, QStringLiteral("编码只能由数字和字母组成！"));
        // The refusal comes before any row is written.
        QCOMPARE(intOf(db.conn(), QString("SELECT count(*) FROM %1").arg(k.table)), 0);
        // Letters and digits pass.
        v[k.codeColumn] = "A1";
        // A1 is two characters, a level 1 code under the 2,2,2 structure.
        QVERIFY(!d.store(v));
    }

    // Texts are refused with control characters and beyond their column's width, figures beyond the
    // range a sum can hold, each naming the field; nothing is stored.
    void storedTextsAndFiguresAreChecked_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // A tab is a control character even though it is common in pasted text.
        const QString tab = QString("a") + QChar(9) + "b";
        QTest::newRow("department name, tab") << "Form_bmbmdy" << "name" << tab << QStringLiteral("部门名称不能包含控制字符！");
        QTest::newRow("department name, NUL") << "Form_bmbmdy" << "name" << QString("a") + QChar(0)
                                              << QStringLiteral("部门名称不能包含控制字符！");
        // Forty-one characters against a limit of 40: widths are counted in characters, whatever
        // their byte size.
        QTest::newRow("department name, 41") << "Form_bmbmdy" << "name" << QString(41, QChar(0x90e8))
                                             << QStringLiteral("部门名称不能超过40个字符！");
        QTest::newRow("department name, zero-width space") << "Form_bmbmdy" << "name" << QString("总\u200b仓库")
                                                           << QStringLiteral("部门名称不能包含不可见字符！");
        QTest::newRow("goods name, right-to-left override") << "Form_spbmdy" << "name" << QString("\u202e笔记本")
                                                            << QStringLiteral("商品名称不能包含不可见字符！");
        QTest::newRow("partner name, word joiner") << "Form_wlbmdy" << "name" << QString("北方\u2060公司")
                                                   << QStringLiteral("单位名称不能包含不可见字符！");
        // fzr is checked under the short-code label with a limit of 10, so 11 letters fail.
        QTest::newRow("department short code") << "Form_bmbmdy" << "fzr" << QString(11, 'A')
                                               << QStringLiteral("简码不能超过10个字符！");
        // 0x7f counts as a control character, not only characters below 32.
        QTest::newRow("department telephone") << "Form_bmbmdy" << "dh" << QString("66") + QChar(0x7f)
                                              << QStringLiteral("电话不能包含控制字符！");
        QTest::newRow("goods unit, 11") << "Form_spbmdy" << "spdw" << QString(11, 'k') << QStringLiteral("计量单位不能超过10个字符！");
        QTest::newRow("goods origin, newline") << "Form_spbmdy" << "spcd" << QString("a\nb") << QStringLiteral("产地不能包含控制字符！");
        // 1e13 is above the largest absolute value, 999999999999.99, that a sum column can hold.
        QTest::newRow("goods maximum 1e13") << "Form_spbmdy" << "sp_max" << "1e13"
                                            << QStringLiteral("最高储量超出范围（绝对值不能大于999999999999.99）！");
        // The limit is on the absolute value, so a huge negative figure fails too.
        QTest::newRow("goods sales price -1e308") << "Form_spbmdy" << "spsj" << "-1e308"
                                                  << QStringLiteral("商品销售价超出范围（绝对值不能大于999999999999.99）！");
        QTest::newRow("partner address, 61") << "Form_wlbmdy" << "dz" << QString(61, QChar(0x8def))
                                             << QStringLiteral("地址不能超过60个字符！");
        QTest::newRow("partner tax number, ESC") << "Form_wlbmdy" << "sh" << QString("1") + QChar(27)
                                                 << QStringLiteral("税号不能包含控制字符！");
    }
    // Each bad value is refused twice: on storing a new entry and on changing a stored one, with
    // the stored value left untouched.
    void storedTextsAndFiguresAreChecked() {
        QFETCH(QString, window);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, message);
        test::TestDb db;
        const DictionaryKind& k = *DictionaryKind::byWindowName(window);
        CodeDictionary d(db.conn(), k, db.session().ly_struct);
        CodeDictionary::Values v{{k.codeColumn, "01"}, {"name", "x"}, {"cg", "2"}, {"lsr", "01"}, {"spdw", "个"}};
        v[column] = value;
        const auto r = d.store(v);
        QCOMPARE(r.value_or(Refusal{}).text, message);
        QCOMPARE(intOf(db.conn(), QString("SELECT count(*) FROM %1").arg(k.table)), 0);
        // The same value as a change of a stored entry.
        v[column] = column.startsWith("sp_") || column == "spsj" ? "1" : "a";
        QVERIFY(!d.store(v));
        v[column] = value;
        QCOMPARE(d.update("01", v).value_or(Refusal{}).text, message);
        // Compared in lower case because a short code is stored upper-cased, as ab becomes AB
        // elsewhere in these tests.
        QCOMPARE(db.conn().scalar(QString("SELECT %1 FROM %2").arg(column, k.table)).toString().toLower(),  // short codes upper
                 column.startsWith("sp_") || column == "spsj" ? QString("1") : QString("a"));
    }

    // Goods carry a unit: storing or changing an item without one is refused.
    void goodsNeedAUnit() {
        test::TestDb db;
        CodeDictionary goods(db.conn(), DictionaryKind::goods(), db.session().spkm_struct);
        CodeDictionary::Values v{{"headcode", "01"}, {"name", QStringLiteral("文具")}};
        const auto r = goods.store(v);
        // An item without a unit is refused before anything is written.
        QCOMPARE(r.value_or(Refusal{}).text, QStringLiteral("计量单位不能为空"));
        QCOMPARE(r.value_or(Refusal{}).icon, MsgIcon::Exclamation);
        // Field 3 points the window at the unit box.
        QCOMPARE(r.value_or(Refusal{}).field, 3);  // the unit box
        QCOMPARE(intOf(db.conn(), "SELECT count(*) FROM spzd"), 0);
        v["spdw"] = QStringLiteral("个");
        QVERIFY(!goods.store(v));
        v["spdw"] = "";
        // An empty unit is refused on change too, and the stored unit stays.
        QCOMPARE(goods.update("01", v).value_or(Refusal{}).text, QStringLiteral("计量单位不能为空"));
        QCOMPARE(db.conn().scalar("SELECT spdw FROM spzd").toString(), QStringLiteral("个"));
    }

    // A new code takes the entry's empty opening-balance rows with it (goods and stores), in the same
    // transaction: no row is left under a code the dictionary no longer has.
    void codeChangeTakesOpeningRows() {
        test::TestDb db;
        Connection& c = db.conn();
        addDept(c, "01");
        addDept(c, "02");
        // The two categories are not leaves; only 0101001 is a leaf item.
        c.exec("INSERT INTO spzd(headcode, name, spdw, zzbj) VALUES ('01','a','个',0), ('0101','b','个',0), "
               "('0101001','c','个',1)");
        // Two empty opening rows of the item, one in each store.
        c.exec("INSERT INTO spye(headcode, ckcode, month, bj) VALUES ('0101001','01','期初','0'), ('0101001','02','期初','0')");
        test::settleDictionaries(c);
        CodeDictionary goods(c, DictionaryKind::goods(), db.session().spkm_struct);
        // Changing the code moves both opening rows to the new code in the same transaction.
        QVERIFY(!goods.update("0101001", goodsValues("0101002", "c")));
        QCOMPARE(intOf(c, "SELECT count(*) FROM spye WHERE headcode='0101002'"), 2);
        QCOMPARE(intOf(c, "SELECT count(*) FROM spye WHERE headcode='0101001'"), 0);
        // Moved under another parent, the entry makes that one a parent in use.
        c.exec("INSERT INTO spzd(headcode, name, spdw, point_h, zzbj) VALUES ('0102','d','个',2,1)");
        // The item moves under 0102, which then gets a child: it stops being a leaf and is marked
        // in use.
        QVERIFY(!goods.update("0101002", goodsValues("0102001", "c")));
        QCOMPARE(intOf(c, "SELECT zzbj FROM spzd WHERE headcode='0102'"), 0);
        QCOMPARE(intOf(c, "SELECT used_tag FROM spzd WHERE headcode='0102'"), 1);

        CodeDictionary dept(c, DictionaryKind::departments(), db.session().ly_struct);
        CodeDictionary::Values v{{"bmcode", "03"}, {"name", QStringLiteral("部门")}, {"cg", "2"}};
        // Renaming store 02 to 03 moves its opening row too, this time through the store column
        // ckcode.
        QVERIFY(!dept.update("02", v));
        QCOMPARE(intOf(c, "SELECT count(*) FROM spye WHERE ckcode='03'"), 1);
        QCOMPARE(intOf(c, "SELECT count(*) FROM spye WHERE ckcode='02'"), 0);
        // A value makes the entry used: its code stays.
        c.exec("UPDATE spye SET count=1 WHERE ckcode='03'");
        test::settleDictionaries(c);
        v["bmcode"] = "04";
        QCOMPARE(dept.update("03", v).value_or(Refusal{}).text, QStringLiteral("当前编码已被使用，不能修改编码！"));
        QCOMPARE(intOf(c, "SELECT count(*) FROM spye WHERE ckcode='03'"), 1);
    }

    // A store whose opening lines are all empty (made by choosing it in the opening-balance window) is
    // not in use: it can be deleted, and its empty lines go with it. A value makes it used.
    void emptyOpeningLinesAreNoUseOfAStore() {
        test::TestDb db;
        db.expectLedgerFindings();  // opening rows name goods no dictionary holds
        Connection& c = db.conn();
        addDept(c, "01");
        addDept(c, "02");
        // Store 01's rows hold only NULL or zero, so they are empty; store 02's row has an amount
        // of 5, a value.
        c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, amount) VALUES ('0101001','01','期初','0',NULL,NULL), "
               "('0101002','01','期初','0',0,0), ('0101001','02','期初','0',0,5)");
        CodeDictionary dept(c, DictionaryKind::departments(), db.session().ly_struct);
        dept.refreshUsage();
        // refreshUsage sees no value under store 01, so it is left unused.
        QCOMPARE(intOf(c, "SELECT used_tag FROM bmzd WHERE bmcode='01'"), 0);
        QCOMPARE(intOf(c, "SELECT used_tag FROM bmzd WHERE bmcode='02'"), 1);
        // Deleting store 01 also deletes its two empty lines.
        QVERIFY(!dept.remove("01"));
        QCOMPARE(intOf(c, "SELECT count(*) FROM spye WHERE ckcode='01'"), 0);
        // Store 02 is refused and its line kept.
        QCOMPARE(dept.remove("02").value_or(Refusal{}).text, QStringLiteral("当前编码已被使用，不能删除！"));
        QCOMPARE(intOf(c, "SELECT count(*) FROM spye WHERE ckcode='02'"), 1);
    }

    // Save of the settings window writes the structure and the calendar together or not at all.
    void structureAndCalendarSavedTogether() {
        test::TestDb db;
        QVector<Period> cal = AccountingCalendar::load(db.conn());
        // cal[2] is 2024/3, so periods 1 to 3 of 2024 become closed while the window's copy still
        // shows them open.
        AccountingCalendar::setClosed(db.conn(), cal[2], true);  // closed after the window read it
        // Moving the end of March touches a closed period, so the calendar is refused.
        cal[2].jsrc = cal[2].jsrc.addDays(-1);
        cal[3].ksrc = cal[3].ksrc.addDays(-1);
        CodeStructure s = CodeStructureRules::load(db.conn());
        s.gys = {3, 3, 0};
        bool calendarRefused = false;
        // The calendar refusal also stops the structure from being written, and calendarRefused
        // tells which part was refused.
        const auto r = CodeStructureRules::saveWithCalendar(db.conn(), s, cal, &calendarRefused);
        QVERIFY(r);
        QVERIFY(r->text.contains(QStringLiteral("已结账")));
        QVERIFY(calendarRefused);
        // The supplier lengths were not written, though they would pass alone.
        QCOMPARE(intOf(db.conn(), "SELECT gys_1 FROM ztinfo"), 2);  // the delivered structure stays
        // Both pass: both are written.
        cal = AccountingCalendar::load(db.conn());
        // Periods 6 and 7 of 2024 are open, so the change passes and both parts are written.
        cal[5].jsrc = cal[5].jsrc.addDays(-1);
        cal[6].ksrc = cal[6].ksrc.addDays(-1);
        QVERIFY(!CodeStructureRules::saveWithCalendar(db.conn(), s, cal, &calendarRefused));
        QCOMPARE(intOf(db.conn(), "SELECT gys_1 FROM ztinfo"), 3);
        QCOMPARE(AccountingCalendar::load(db.conn()), cal);
    }

    // A goods item or department in use (voucher lines, an opening balance with a value, for departments
    // also voucher headers) gets no code under it: not at the code check, not on storing, not by moving
    // another entry's code under it. Empty opening rows are no use.
    void noSubEntryUnderAnEntryInUse_data() {
        // The use column is raw SQL run after the entries exist; refused says whether a new code
        // under 0101 must then fail.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("use");
        QTest::addColumn<bool>("refused");
        const QString goods = DictionaryKind::goods().windowName, dept = DictionaryKind::departments().windowName;
        // A voucher line naming goods item 0101 uses it.
        QTest::newRow("goods line") << goods << "INSERT INTO ckv(dj_id, year, month, headcode, ckcode, count) VALUES (1, 2026, '12', '0101', '01', 1)" << true;
        // An opening balance with an amount of 3 is a value.
        QTest::newRow("goods balance") << goods << "INSERT INTO spye(headcode, ckcode, month, bj, count, amount) VALUES ('0101','01','期初','0',0,3)" << true;
        // An opening row of zeros is no use.
        QTest::newRow("goods empty balance") << goods << "INSERT INTO spye(headcode, ckcode, month, bj, count, amount) VALUES ('0101','01','期初','0',0,0)" << false;
        // A line of sibling 0102 says nothing about 0101.
        QTest::newRow("goods line of another") << goods << "INSERT INTO ckv(dj_id, year, month, headcode, ckcode, count) VALUES (1, 2026, '12', '0102', '01', 1)" << false;
        // For departments a voucher header naming 0101 counts as a use.
        QTest::newRow("dept voucher") << dept << "INSERT INTO code(dj_id, bmcode, year, month) VALUES (1, '0101', 2026, '12')" << true;
        // A line whose store is department 0101 uses it.
        QTest::newRow("dept line") << dept << "INSERT INTO ckv(dj_id, year, month, headcode, ckcode, count) VALUES (1, 2026, '12', '01', '0101', 1)" << true;
        // A count of 2 alone is a value.
        QTest::newRow("dept balance") << dept << "INSERT INTO spye(headcode, ckcode, month, bj, count, amount) VALUES ('01','0101','期初','0',2,0)" << true;
        QTest::newRow("dept empty balance") << dept << "INSERT INTO spye(headcode, ckcode, month, bj, count, amount) VALUES ('01','0101','期初','0',NULL,NULL)" << false;
    }
    void noSubEntryUnderAnEntryInUse() {
        QFETCH(QString, window);
        QFETCH(QString, use);
        QFETCH(bool, refused);
        test::TestDb db;
        db.expectLedgerFindings();  // a line, balance or header alone stands for a use of the entry
        Connection& c = db.conn();
        const DictionaryKind& k = *DictionaryKind::byWindowName(window);
        const bool isGoods = k.id == DictionaryKind::Id::Goods;
        // Three entries, with the unit goods need or the category departments need.
        for (const char* code : {"01", "0101", "0102"})
            c.exec(QString("INSERT INTO %1(%2, name%3) VALUES (?, 'x'%4)")
                       .arg(k.table, k.codeColumn, isGoods ? ", spdw" : ", cg", isGoods ? ", '个'" : ", 2"),
                   {code});
        CodeDictionary d(c, k, k222);
        // After this, 0101 is a leaf, which the zzbj check below relies on.
        d.refreshDerived();
        c.exec(use);
        const QString message = refused ? QStringLiteral("上级编码已被使用，不能增加下级编码！") : QString();
        // 010101 would be the first child of 0101.
        const CodeCheck check = d.sphao_chec("010101", true);
        QCOMPARE(check.refusal ? check.refusal->text : QString(), message);
        if (refused) {
            QCOMPARE(check.refusal->icon, MsgIcon::Critical);
            QCOMPARE(check.refusal->field, 0);  // the code box
        }
        // Storing is checked too, not only the code check.
        CodeDictionary::Values v = isGoods ? goodsValues("010101", "y")
                                           : CodeDictionary::Values{{"bmcode", "010101"}, {"name", "y"}, {"cg", "2"}};
        const auto stored = d.store(v);
        QCOMPARE(stored ? stored->text : QString(), message);
        // 0101 stays a leaf when its child is refused and stops being one when the child is
        // stored.
        QCOMPARE(intOf(c, QString("SELECT zzbj FROM %1 WHERE %2='0101'").arg(k.table, k.codeColumn)), refused ? 1 : 0);
        // The checks after this apply only when 0101 is in use.
        if (!refused) return;
        QCOMPARE(intOf(c, QString("SELECT count(*) FROM %1 WHERE %2='010101'").arg(k.table, k.codeColumn)), 0);
        // Moving the unused entry 0102 under it is refused the same way; its own code stays acceptable.
        v[k.codeColumn] = "010102";
        v["name"] = "x";
        QCOMPARE(d.update("0102", v).value_or(Refusal{}).text, message);
        QVERIFY(!d.sphao_chec("0101", false, "0101").refusal);
        // The refused move leaves 0102 stored under its old code.
        QCOMPARE(intOf(c, QString("SELECT count(*) FROM %1 WHERE %2='0102'").arg(k.table, k.codeColumn)), 1);
    }

    void suggestedCodeIsAFreeCodeOfTheLevel() {
        test::TestDb db;
        CodeDictionary d(db.conn(), DictionaryKind::departments(), k222);
        // An empty dictionary suggests 1.
        QCOMPARE(d.suggestedCode(""), QString("1"));
        for (const char* c : {"01", "0109", "0110", "0112", "02"}) addDept(db.conn(), c);
        // From 0109, 0110 is taken, so 0111 follows.
        QCOMPARE(d.suggestedCode("0109"), QString("0111"));  // keeps the length, skips a taken code
        // From 01, 02 is free, but 02 is taken, so 03.
        QCOMPARE(d.suggestedCode("01"), QString("03"));
        QCOMPARE(d.suggestedCode(""), QString("03"));        // from the first entry
        addDept(db.conn(), "0199");
        // 0199's last level is 99; the last character 9 counts on to 10, giving 019 plus 10 =
        // 01910.
        QCOMPARE(d.suggestedCode("0199"), QString("01910"));  // level full: last character counted on
    }

    void storeUpdatesLeafFlagsAndRefusesWhatTheChainRefuses() {
        test::TestDb db;
        CodeDictionary d(db.conn(), DictionaryKind::departments(), db.session().ly_struct);
        // fzr is given in lower case to show storing upper-cases it.
        auto v = [](const QString& code, const QString& cg) {
            return CodeDictionary::Values{{"bmcode", code}, {"name", QStringLiteral("部门") + code}, {"cg", cg},
                                          {"fzr", "ab"}};
        };
        // A new entry without children is stored as a leaf.
        QVERIFY(!d.store(v("01", "2")));
        QCOMPARE(intOf(db.conn(), "SELECT zzbj FROM bmzd WHERE bmcode='01'"), 1);
        QVERIFY(!d.store(v("0101", "2")));
        // The parent is protected by its child at once, not at the next opening of the window.
        QCOMPARE(intOf(db.conn(), "SELECT zzbj FROM bmzd WHERE bmcode='01'"), 0);
        // The parent is marked in use by its child; the child itself is not.
        QCOMPARE(intOf(db.conn(), "SELECT used_tag FROM bmzd WHERE bmcode='01'"), 1);
        QCOMPARE(intOf(db.conn(), "SELECT used_tag FROM bmzd WHERE bmcode='0101'"), 0);
        RecordSet rs = db.conn().query("SELECT * FROM bmzd WHERE bmcode='0101'");
        // bmsm was not passed; the stored text comes from cg 2, the same text addDept writes.
        QCOMPARE(rs.value(0, "bmsm").toString(), QStringLiteral("仓库"));
        QCOMPARE(rs.value(0, "fzr").toString(), QString("AB"));
        // point_h is the level, 2 for a four-character code under this structure.
        QCOMPARE(rs.value(0, "point_h").toInt(), 2);
        QCOMPARE(rs.value(0, "zzbj").toInt(), 1);
        // Storing 0101 a second time is refused and the window must have the code typed anew.
        QCOMPARE(d.store(v("0101", "2"))->text, QStringLiteral("编码重复请重新输入！"));
        QCOMPARE(d.store(v("0101", "2"))->field, CodeDictionary::kCodeToRetype);
        // Category 4 is refused.
        QCOMPARE(d.store(v("0102", "4"))->text, QStringLiteral("部门输入错误"));
        CodeDictionary::Values noName = v("0103", "1");
        noName["name"] = "";
        QCOMPARE(d.store(noName)->text, QStringLiteral("部门名称不能为空"));
        // None of the three refused stores wrote a row.
        QCOMPARE(intOf(db.conn(), "SELECT count(*) FROM bmzd"), 2);
        // A parent and its only child: deleting the child makes the parent a leaf again.
        QCOMPARE(d.remove("01")->text, QStringLiteral("当前编码有下级编码，不能删除！"));
        QVERIFY(!d.remove("0101"));
        // Deleting the only child makes 01 a leaf again.
        QCOMPARE(intOf(db.conn(), "SELECT zzbj FROM bmzd WHERE bmcode='01'"), 1);
    }

    // Removing an entry checks its use again inside the deleting transaction, so a use written
    // after the list was read still protects it.
    void deleteRechecksUseInsideItsTransaction() {
        test::TestDb db;
        db.expectLedgerFindings();  // a line alone stands for a voucher saved after the window opened
        CodeDictionary goods(db.conn(), DictionaryKind::goods(), db.session().spkm_struct);
        // Stored through the rules, so every flag starts as the dictionary sets it.
        for (const char* c : {"01", "0101", "0101001", "0101002", "0101003"})
            QVERIFY(!goods.store(goodsValues(c, "g")));
        // A voucher line saved after the window opened (used_tag still 0 in the window's list).
        db.conn().exec("INSERT INTO ckv(dj_id, year, month, headcode, ckcode, count) VALUES (1, 2026, '12', '0101001', '01', 1)");
        db.conn().exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES "
                       "('0101002','01','期初','0',5,1,5), ('0101003','01','期初','0',0,0,0)");
        // The line makes 0101001 in use, though its used_tag was 0; the recheck also writes
        // used_tag 1.
        QCOMPARE(goods.remove("0101001")->text, QStringLiteral("当前编码已被使用，不能删除！"));
        QCOMPARE(intOf(db.conn(), "SELECT used_tag FROM spzd WHERE headcode='0101001'"), 1);
        // 0101002's opening balance has a value of 5, so it is kept with its row.
        QCOMPARE(goods.remove("0101002")->text, QStringLiteral("当前编码已被使用，不能删除！"));
        QCOMPARE(intOf(db.conn(), "SELECT count(*) FROM spye WHERE headcode='0101002'"), 1);
        // Zero opening balance rows go with their item.
        QVERIFY(!goods.remove("0101003"));
        QCOMPARE(intOf(db.conn(), "SELECT count(*) FROM spzd WHERE headcode='0101003'"), 0);
        QCOMPARE(intOf(db.conn(), "SELECT count(*) FROM spye WHERE headcode='0101003'"), 0);

        // Departments: a voucher header or a store's lines protect them.
        CodeDictionary dept(db.conn(), DictionaryKind::departments(), db.session().ly_struct);
        // Store 01 is named by the voucher line above, so it is in use; 02 is not.
        addDept(db.conn(), "01");
        addDept(db.conn(), "02");
        QCOMPARE(dept.remove("01")->text, QStringLiteral("当前编码已被使用，不能删除！"));
        QVERIFY(!dept.remove("02"));
        // Removing again finds no entry.
        QCOMPARE(dept.remove("02")->text, QStringLiteral("当前记录已被删除！"));
    }

    // Refreshing usage marks each used entry and every ancestor above it, and nothing else.
    void usageRefreshMarksUsedEntriesAndParents() {
        test::TestDb db;
        db.expectLedgerFindings();  // lines and a header alone stand for uses of the entries
        CodeDictionary goods(db.conn(), DictionaryKind::goods(), db.session().spkm_struct);
        for (const char* c : {"01", "0101", "0101001", "0101002"}) QVERIFY(!goods.store(goodsValues(c, "g")));
        // Only 0101002 has a voucher line.
        db.conn().exec("INSERT INTO ckv(dj_id, year, month, headcode, ckcode, count) VALUES (1, 2026, '12', '0101002', '01', 1)");
        goods.refreshUsage();
        RecordSet rs = db.conn().query("SELECT headcode, used_tag FROM spzd ORDER BY headcode");
        QStringList used;
        for (int r = 0; r < rs.rowCount(); ++r)
            if (rs.value(r, 1).toInt()) used << rs.value(r, 0).toString();
        // 0101001 stays unused though it shares both parents.
        QCOMPARE(used, (QStringList{"01", "0101", "0101002"}));

        CodeDictionary wl(db.conn(), DictionaryKind::suppliers(), db.session().gys_struct);
        db.conn().exec("INSERT INTO wlzd(wlcode, name, lsr) VALUES ('01','a','01'), ('02','b','01')");
        // A voucher header naming partner 02.
        db.conn().exec("INSERT INTO code(dj_id, wlcode, year, month) VALUES (1, '02', 2026, '12')");
        // The partners are raw inserts, so their derived flags are set before usage is read.
        wl.refreshDerived();
        wl.refreshUsage();
        QCOMPARE(intOf(db.conn(), "SELECT used_tag FROM wlzd WHERE wlcode='01'"), 0);
        QCOMPARE(intOf(db.conn(), "SELECT used_tag FROM wlzd WHERE wlcode='02'"), 1);
    }

    // The closing step sets leaf flags by children and levels by code length, and deletes entries
    // without a name.
    void closingStepSetsLeavesLevelsAndDropsNamelessEntries() {
        test::TestDb db;
        db.expectLedgerFindings();  // a code of no level's length is stored on purpose
        // Partners: a supplier parent whose children are customers is no leaf.
        db.conn().exec("INSERT INTO wlzd(wlcode, name, lsr, zzbj) VALUES ('01','p','01',1), ('0101','c1','02',1), "
                       "('0102','c2','02',1), ('02','s','01',0), ('03', NULL, '01', 0)");
        CodeDictionary wl(db.conn(), DictionaryKind::suppliers(), db.session().gys_struct);
        // Partner 03 has a NULL name and is dropped, leaving four rows.
        wl.closingStep();
        RecordSet rs = db.conn().query("SELECT wlcode, zzbj, point_h FROM wlzd ORDER BY wlcode");
        QCOMPARE(rs.rowCount(), 4);
        // 01 has children and is no leaf; 02 had zzbj 0 and becomes a leaf as it has no children.
        const int leaf[] = {0, 1, 1, 1};
        // Two characters give level 1, four give level 2.
        const int level[] = {1, 2, 2, 1};
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(rs.value(r, 1).toInt(), leaf[r]);
            QCOMPARE(rs.value(r, 2).toInt(), level[r]);
        }
        // Goods 2,2,3: levels 1, 2, 3 by length; a code of another length keeps its level.
        db.conn().exec("INSERT INTO spzd(headcode, name, point_h) VALUES ('01','a',9), ('0101','b',9), "
                       "('0101001','c',9), ('010100','d',9)");
        CodeDictionary goods(db.conn(), DictionaryKind::goods(), db.session().spkm_struct);
        // With goods lengths 2, 2 and 3, codes of 2, 4 and 7 characters get levels 1, 2 and 3;
        // every row started at 9.
        goods.closingStep();
        rs = db.conn().query("SELECT headcode, point_h, zzbj FROM spzd ORDER BY headcode");
        QCOMPARE(rs.value(0, 1).toInt(), 1);
        QCOMPARE(rs.value(1, 1).toInt(), 2);
        // Rows sort as 01, 0101, 010100, 0101001, so row 2 is 010100: six characters match no
        // level, so it keeps 9.
        QCOMPARE(rs.value(2, 1).toInt(), 9);  // "010100"
        QCOMPARE(rs.value(3, 1).toInt(), 3);
        // Leaves are decided by prefix, not level: 010100 begins 0101001, so it is no leaf.
        QCOMPARE(rs.value(2, 2).toInt(), 0);  // "010100" is a prefix of "0101001"
        QCOMPARE(rs.value(3, 2).toInt(), 1);
    }
};

// No window is opened, so a non-GUI application object is enough.
QTEST_GUILESS_MAIN(TestDictionaryRules)
#include "test_dictionaryrules.moc"
