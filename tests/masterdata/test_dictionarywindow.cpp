// The code dictionary windows driven as an operator does: toolbar clicks, typing and Enter.
#include <QSignalSpy>
#include "dictdriver.h"
#include "exchange/importer.h"
#include "widgets/importdialog.h"
#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "core/dictionaries/codedictionary.h"
#include "core/session/changenotices.h"
#include "printing/reportpreview.h"
#include "core/session/session.h"
#include "masterdata/goodswaitwindow.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "store/connection.h"

using namespace tv;
using namespace tv::test;

class TestDictionaryWindow : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a window name with the message that window gives for a duplicate code and
    // with the noun it puts in front of its length messages.
    void codeCheckInEachWindow_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("duplicate");
        QTest::addColumn<QString>("noun");
        QTest::newRow("Form_bmbmdy") << "Form_bmbmdy" << QStringLiteral("部门编码重复！") << QStringLiteral("部门编码");
        QTest::newRow("Form_spbmdy") << "Form_spbmdy" << QStringLiteral("商品编码重复！") << QStringLiteral("商品编码");
        QTest::newRow("Form_wlbmdy") << "Form_wlbmdy" << QStringLiteral("供应商编码重复！") << QStringLiteral("供应商编码");
    }
    // Each window names its own codes in the length messages ("部门编码长度应为4").
    void codeCheckInEachWindow() {
        QFETCH(QString, window);
        QFETCH(QString, duplicate);
        QFETCH(QString, noun);
        const DictionaryKind& k = *DictionaryKind::byWindowName(window);
        // With this level setting the cases below show codes of 2, 4 and 6 characters passing and
        // 6 as the total length. 010101 later reaches the third two-character level.
        DictDriver d(k, {3, 2, 2, 2});
        d.db.expectLedgerFindings();  // an entry's flags are set wrong below to show the own code passes
        // "01" is a parent and "0101" an existing child. That makes "0101" the duplicate case,
        // while "0201" fails because no "02" exists.
        d.insert("01", "a");
        d.insert("0101", "b");
        d.open();
        // Add starts a new entry with the focus in the code box. Every case below is typed there.
        d.click("Add");
        QCOMPARE(d.focusName(), QString("Text1_0"));
        // Worked cases, each tied to one check. "1" is shorter than the first level (2) and "013"
        // falls between levels, so the next level length (4) is named. "0101011" has 7 characters
        // against a total of 6. "0201" has no parent "02". "0101" is already stored. The parent
        // message is the same text in all three windows.
        const struct {
            const char* code;
            QString message;
        } cases[] = {{"1", noun + QStringLiteral("长度应为2")},
                     {"013", noun + QStringLiteral("长度应为4")},
                     {"0101011", noun + QStringLiteral("长度超过定义总长度6")},
                     {"0201", QStringLiteral("上级商品未定义！")},
                     {"0101", duplicate}};
        for (const auto& c : cases) {
            // The prompter is emptied per case, so the list holds only that case's message and the
            // comparison is exact.
            d.prompter.clear();
            QVERIFY(d.enter(0, c.code));
            QCOMPARE(d.prompter.texts(), QStringList{c.message});
            QCOMPARE(d.prompter.messages.first().icon, MsgIcon::Critical);
            // After every refusal the focus stays in the code box, so the operator can type again
            // at once.
            QCOMPARE(d.focusName(), QString("Text1_0"));
        }
        // Departments and partners empty the box after a duplicate, goods keep it.
        QCOMPARE(d.box(0)->text(), k.id == DictionaryKind::Id::Goods ? QString("0101") : QString());
        d.prompter.clear();
        // A valid third-level code under the stored "0101" passes without a message and moves the
        // focus to the name box.
        QVERIFY(d.enter(0, "010101"));
        QVERIFY(d.prompter.messages.isEmpty());
        // Box 13 shows the new code's level: 3 for a six-character code.
        QCOMPARE(d.box(13)->text(), QString("3"));
        QCOMPARE(d.focusName(), QString("Text1_1"));
        // Browsing: the entry's own code passes.
        d.click("Cancel");
        // Cancel leaves adding. move(3) goes to the last entry, which is "0101" here.
        d.move(3);
        QCOMPARE(d.w->browseList().text(k.codeColumn), QString("0101"));
        // Every row's flags are overwritten. The check below must then still treat the browsed
        // entry's own code as its own rather than as a duplicate.
        d.db.conn().exec(QString("UPDATE %1 SET used_tag=0, zzbj=1").arg(k.table));
        d.box(0)->setFocus();
        QTest::keyClick(d.box(0), Qt::Key_Return);
        QVERIFY(d.prompter.messages.isEmpty());
    }

    // Esc in a typed new entry asks as closing does: 取消 stays in it, 不保存 drops it, 保存 stores it; Esc in a
    // new entry with nothing typed goes back without a question.
    void escapeAsksAboutATypedNewEntry() {
        DictDriver d(DictionaryKind::departments());
        // The third and fourth arguments extend the insert's column list and value list, so this
        // entry gets category 3 with its text.
        d.insert("01", QStringLiteral("总部"), ", cg, bmsm", ", 3, '营业部门'");
        d.open();
        const QString question = QStringLiteral("新增的记录尚未保存，是否保存？");
        // Types a new code and a name without pressing Enter in the name box, so the entry is
        // still unsaved when Esc comes.
        auto typeEntry = [&] {
            d.click("Add");
            QVERIFY(d.enter(0, "0101"));
            d.box(1)->insert(QStringLiteral("一号库"));
        };
        typeEntry();
        // Queued answers are taken in turn by the next questions the window asks.
        d.prompter.answers = {MsgResult::Cancel};
        QTest::keyClick(d.box(1), Qt::Key_Escape);
        QCOMPARE(d.prompter.texts(), QStringList{question});
        // The question offers three buttons, like the one asked on closing.
        QCOMPARE(d.prompter.messages[0].buttons, MsgButtons::YesNoCancel);
        QVERIFY(d.w->isAdding());
        QCOMPARE(d.box(1)->text(), QStringLiteral("一号库"));

        // 不保存 leaves adding and stores nothing.
        d.prompter.answers = {MsgResult::No};
        QTest::keyClick(d.box(1), Qt::Key_Escape);
        QVERIFY(!d.w->isAdding());
        QCOMPARE(d.count("SELECT count(*) FROM bmzd WHERE bmcode='0101'"), 0);

        // A fresh Add with nothing typed: Esc must return to browsing and ask no question.
        d.prompter.clear();
        d.click("Add");
        QTest::keyClick(d.box(0), Qt::Key_Escape);
        QVERIFY(!d.w->isAdding());
        QVERIFY(d.prompter.messages.isEmpty());

        typeEntry();
        // Category 2 is set because the save that follows checks it. The enter chain test shows 4
        // refused and 2 accepted.
        d.box(2)->setText("2");
        d.prompter.answers = {MsgResult::Yes};
        QTest::keyClick(d.box(1), Qt::Key_Escape);
        QCOMPARE(d.prompter.texts(), QStringList{question});
        // 保存 wrote the typed name for the new code.
        QCOMPARE(d.text("SELECT name FROM bmzd WHERE bmcode='0101'"), QStringLiteral("一号库"));
    }

    // 数据导入 in 部门设置: the file dialog starts in the home folder (not the folder the program runs in); the
    // preview names each row's code with its name; a code the file repeats refuses the later row alone,
    // saying which row it repeats, and the first goes in.
    void importStartsAtHomeNamesCodesAndRefusesTheRepeat() {
        DictDriver d(DictionaryKind::departments());
        d.insert("01", QStringLiteral("总部"), ", cg, bmsm", ", 3, '营业部门'");
        d.open();

        // With no recording prompter installed the window uses the real modal file dialog. That
        // dialog blocks the click below until it is closed.
        Prompter::install(nullptr);  // the real file dialog
        QString folder;
        // The timer keeps firing while the modal dialog runs its own loop. Every 20 ms it looks
        // for the dialog, records its folder and rejects it, so the click can return.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                folder = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        poll.start();
        d.click("Import");
        poll.stop();
        // The recording prompter goes back in for the rest of the test.
        Prompter::install(&d.prompter);
        QCOMPARE(folder, QDir::homePath());
        // Without this guard a run started in the home folder could not tell the two folders
        // apart.
        QVERIFY(QDir::currentPath() != QDir::homePath());

        // A file with the template's headings: two departments, then the first one's code again.
        QTemporaryDir dir;
        QFile file(dir.filePath("d.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QStringList headings = exchange::importTemplate(exchange::importKind("departments")).headings;
        // Each row gives three fields (code, name, category) and needs as many fields as there are
        // headings. Two commas are in the literal and size - 3 more come from blanks. With 10
        // headings that is 2 + 7 = 9 commas, which makes 10 fields.
        const QString blanks = QString(",").repeated(int(headings.size()) - 3);
        // The file's lines are rows 2, 3 and 4, since the headings are row 1. Row 4 repeats row
        // 2's code 0101 with another name.
        file.write((headings.join(',') + "\n0101,一号库,2" + blanks + "\n0102,二号库,2" + blanks + "\n0101,又一个库,2" + blanks +
                    "\n").toUtf8());
        file.close();
        QStringList seen;
        // The file picker answers with this file instead of showing a dialog.
        d.prompter.files = {file.fileName()};
        // Runs when the import dialog named Frm_import is shown. It records every preview row as
        // its cells joined by '|', then imports the acceptable rows.
        d.prompter.dialogs["Frm_import"] = [&](QDialog& dialog) {
            const QTableView* g = static_cast<ImportDialog&>(dialog).previewGrid();
            // Unchecking ChkRefusedOnly makes the grid list accepted rows too, so all three rows
            // are recorded.
            dialog.findChild<QCheckBox*>("ChkRefusedOnly")->setChecked(false);
            for (int r = 0; r < g->model()->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < g->model()->columnCount(); ++c) cells << g->model()->index(r, c).data().toString();
                seen << cells.join('|');
            }
            QTest::mouseClick(dialog.findChild<QPushButton*>("CmdGoodRows"), Qt::LeftButton);
            return dialog.result();
        };
        d.click("Import");
        // A row reads: row label, action, an empty cell, code and name together, then an empty
        // cell.
        QVERIFY2(seen.contains(QStringLiteral("第 2 行|新增||0101 一号库|")), qPrintable(seen.join('\n')));
        QVERIFY2(seen.contains(QStringLiteral("第 3 行|新增||0102 二号库|")), qPrintable(seen.join('\n')));
        // Exactly one refused row 4, and it names the code and the row it repeats.
        QCOMPARE(seen.filter(QStringLiteral("第 4 行|拒绝|")).size(), 1);
        QVERIFY2(seen.filter(QStringLiteral("第 4 行|拒绝|")).constFirst().endsWith(QStringLiteral("|0101|编码与第 2 行重复")),
                 qPrintable(seen.join('\n')));
        // The first row's name is stored, not the repeat's, and both distinct codes went in.
        QCOMPARE(d.text("SELECT name FROM bmzd WHERE bmcode='0101'"), QStringLiteral("一号库"));
        QCOMPARE(d.count("SELECT count(*) FROM bmzd WHERE bmcode IN ('0101', '0102')"), 2);
    }

    void departmentEnterChainStoresAndStartsTheNext() {
        DictDriver d(DictionaryKind::departments());
        d.insert("01", QStringLiteral("总部"), ", cg, bmsm", ", 3, '营业部门'");
        d.open();
        // The label lists the category numbers the category box accepts. Category 4 is missing
        // from it and is refused below.
        QCOMPARE(d.w->findChild<QLabel*>("Label2")->text(), QStringLiteral("1 采购部门 2 仓库    3 营业部门 5业务员"));
        d.click("Add");
        // While adding, Add is off and Save is on.
        QVERIFY(!d.w->action("Add")->isEnabled());
        QVERIFY(d.w->action("Save")->isEnabled());
        // The proposed code follows the last stored first-level code: 01 leads to 02.
        QCOMPARE(d.box(0)->text(), QString("02"));
        QVERIFY(d.enter(0, "0101"));
        // An empty name is refused and the chain stays in the name box.
        QVERIFY(d.enter(1, ""));
        QCOMPARE(d.prompter.last(), QStringLiteral("部门名称不能为空"));
        QVERIFY(d.enter(1, QStringLiteral("一号库")));
        QCOMPARE(d.focusName(), QString("Text1_2"));
        QVERIFY(d.enter(2, "4"));
        QCOMPARE(d.prompter.last(), QStringLiteral("部门输入错误"));
        QVERIFY(d.enter(2, "2"));
        // Box 14 shows the text belonging to the typed category number.
        QCOMPARE(d.box(14)->text(), QStringLiteral("仓库"));
        if (qEnvironmentVariableIsSet("TV_SHOTS")) d.w->grab().save(qEnvironmentVariable("TV_SHOTS") + "/dept.png");
        QVERIFY(d.enter(3, "yhk"));
        // The short code is turned to upper case as it is entered.
        QCOMPARE(d.box(3)->text(), QString("YHK"));
        d.prompter.clear();
        // Enter in box 4, the last box of a department, stores the entry without a question.
        QVERIFY(d.enter(4, "6612"));
        QVERIFY(d.prompter.messages.isEmpty());
        RecordSet rs = d.db.conn().query("SELECT * FROM bmzd WHERE bmcode='0101'");
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.value(0, "name").toString(), QStringLiteral("一号库"));
        QCOMPARE(rs.value(0, "cg").toInt(), 2);
        QCOMPARE(rs.value(0, "bmsm").toString(), QStringLiteral("仓库"));
        QCOMPARE(rs.value(0, "fzr").toString(), QString("YHK"));
        QCOMPARE(rs.value(0, "dh").toString(), QString("6612"));
        // point_h holds the level: 2 for the four-character code under "01".
        QCOMPARE(rs.value(0, "point_h").toInt(), 2);
        // The parent "01" stops being a leaf (zzbj 0) once a child is stored under it.
        QCOMPARE(d.count("SELECT zzbj FROM bmzd WHERE bmcode='01'"), 0);
        // The next entry starts at once with the following code, still adding.
        QVERIFY(d.w->isAdding());
        // The next code counts on from the stored one: 0101 is followed by 0102.
        QCOMPARE(d.box(0)->text(), QString("0102"));
        QCOMPARE(d.focusName(), QString("Text1_0"));
        // The voucher windows' store list offers the new department.
        QVERIFY(d.db.session().rs_lybm.indexOf("bmcode", "0101") >= 0);
        QCOMPARE(d.w->browseList().rowCount(), 2);
        // Cancel drops the started entry.
        d.click("Cancel");
        QVERIFY(!d.w->isAdding());
        // Only "01" and "0101" are stored. The started "0102" is dropped.
        QCOMPARE(d.count("SELECT count(*) FROM bmzd"), 2);
    }

    // A code stored by another workstation after this one's code check: 保存 refuses it, and the code box,
    // emptied, takes the new code (goods too, whose code check keeps a duplicate in the box).
    void codeTakenMeanwhileIsTypedAnew() {
        DictDriver d(DictionaryKind::goods());
        d.open();
        d.click("Add");
        // The code check passes here because "01" is still free.
        QVERIFY(d.enter(0, "01"));
        QVERIFY(d.enter(1, QStringLiteral("文具")));
        d.box(3)->setText(QStringLiteral("个"));
        // Stores "01" behind the window's back, after its code check, as another workstation
        // would.
        d.insert("01", QStringLiteral("别处的"));
        d.prompter.clear();
        d.click("Save");
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("编码重复请重新输入！")});
        // The refused code is cleared and the focus goes back to the code box. The entry stays
        // open with its name, so only the code has to be typed again.
        QCOMPARE(d.box(0)->text(), QString());
        QCOMPARE(d.focusName(), QString("Text1_0"));
        QVERIFY(d.w->isAdding());
        QCOMPARE(d.box(1)->text(), QStringLiteral("文具"));
        QVERIFY(d.enter(0, "02"));
        d.click("Save");
        // Exactly one item under the new code is stored.
        QCOMPARE(d.count("SELECT count(*) FROM spzd WHERE headcode='02'"), 1);
    }

    // Storing, changing and deleting an entry is told to whoever listens (open windows), and the voucher
    // windows' look-ups follow each.
    void changesAreToldAndLookupsFollow() {
        DictDriver d(DictionaryKind::departments());
        d.insert("01", "a", ", cg", ", 2");
        d.insert("02", "b", ", cg", ", 2");
        // The session's look-ups are opened first, so there is a list for the notices to update.
        d.db.session().openLookups();
        QSignalSpy added(&d.db.session().changes(), &ChangeNotices::added);
        QSignalSpy modified(&d.db.session().changes(), &ChangeNotices::modified);
        QSignalSpy removed(&d.db.session().changes(), &ChangeNotices::removed);
        // Turns each recorded signal into "kind id:code" so whole lists of notices can be
        // compared.
        const auto told = [](const QSignalSpy& spy) {
            QStringList t;
            for (const QList<QVariant>& args : spy)
                t << QString::number(int(args.at(0).value<DictionaryKind::Id>())) + ":" + args.at(1).toString();
            return t;
        };
        const QString dept = QString::number(int(DictionaryKind::Id::Departments)) + ":";
        d.open();
        // Replaces the name of the first entry. Moving on writes it, which sends one modified
        // notice for "01".
        d.box(1)->setFocus();
        d.box(1)->selectAll();
        QTest::keyClicks(d.box(1), "aa");
        d.move(2);
        QCOMPARE(told(modified), QStringList{dept + "01"});
        const RecordSet& stores = d.db.session().rs_lybm;
        QCOMPARE(stores.value(stores.indexOf("bmcode", "01"), "name").toString(), QString("aa"));

        // The full enter chain through box 4 stores "03" and sends one added notice.
        d.click("Add");
        QVERIFY(d.enter(0, "03"));
        QVERIFY(d.enter(1, QStringLiteral("三号库")));
        QVERIFY(d.enter(2, "2"));
        QVERIFY(d.enter(3, "shk"));
        QVERIFY(d.enter(4, "1"));
        QCOMPARE(told(added), QStringList{dept + "03"});
        QVERIFY(d.db.session().rs_lybm.indexOf("bmcode", "03") >= 0);
        d.click("Cancel");

        // move(0) goes to the first entry and move(2) one on, to "02".
        d.move(0);
        d.move(2);
        QCOMPARE(d.w->browseList().text("bmcode"), QString("02"));
        // The deletion question is answered yes.
        d.prompter.answers << MsgResult::Yes;
        d.click("Dele");
        QCOMPARE(told(removed), QStringList{dept + "02"});
        QVERIFY(d.db.session().rs_lybm.indexOf("bmcode", "02") < 0);
        // Deleting sent neither a modified nor an added notice; the earlier counts are unchanged.
        QCOMPARE(modified.count(), 1);
        QCOMPARE(added.count(), 1);
    }

    // An entry stored elsewhere (another window, an import: the notice is what they send) shows in the
    // open window at once, which stays on its entry; while the operator has typed a change here the list
    // waits, and the next notice brings it in.
    void listFollowsEntriesStoredElsewhere() {
        DictDriver d(DictionaryKind::departments());
        d.insert("01", "a", ", cg", ", 2");
        d.insert("02", "b", ", cg", ", 2");
        d.open();
        d.move(2);
        QCOMPARE(d.w->browseList().text("bmcode"), QString("02"));
        // Writes the row directly and sends the same notice another window or an import would.
        const auto storeElsewhere = [&](const QString& code) {
            d.insert(code, "elsewhere " + code, ", cg", ", 2");
            d.db.session().changes().tellAdded(DictionaryKind::Id::Departments, code);
        };
        storeElsewhere("03");
        // The list gains the row, but the window stays on "02" and the panel keeps its values.
        QCOMPARE(d.w->browseList().rowCount(), 3);
        QCOMPARE(d.w->browseList().text("bmcode"), QString("02"));
        QCOMPARE(d.box(1)->text(), QString("b"));

        d.box(1)->setFocus();
        // A typed, unsaved change is pending from here on.
        QTest::keyClicks(d.box(1), "x");
        storeElsewhere("04");
        // The notice for "04" is held back: the list keeps 3 rows and the typed text survives.
        QCOMPARE(d.w->browseList().rowCount(), 3);
        QCOMPARE(d.box(1)->text(), QString("bx"));
        d.move(2);  // moving on writes the change, and the list is read again with it
        QCOMPARE(d.w->browseList().rowCount(), 4);
        QCOMPARE(d.db.conn().scalar("SELECT name FROM bmzd WHERE bmcode='02'").toString(), QString("bx"));
    }

    void departmentDeleteAndFind() {
        DictDriver d(DictionaryKind::departments());
        d.db.expectLedgerFindings();  // a voucher header or line alone stands for a use of the entry
        d.insert("01", "a");
        d.insert("02", "b");
        d.insert("03", "c");
        // One voucher header row naming "03" is enough to count as a use.
        d.db.conn().exec("INSERT INTO code(dj_id, bmcode, year, month) VALUES (1, '03', 2026, '12')");
        d.open();
        // Departments open on the first entry, so the first-entry and last-entry buttons start out
        // off and on.
        QCOMPARE(d.w->position(), 0);
        QVERIFY(!d.w->moveButton(0)->isEnabled());
        QVERIFY(d.w->moveButton(3)->isEnabled());
        // Queued text answers the find prompt.
        d.prompter.inputs << "02";
        d.click("Find");
        QCOMPARE(d.w->browseList().text("bmcode"), QString("02"));
        QCOMPARE(d.box(1)->text(), QString("b"));
        d.prompter.inputs << "09";
        d.click("Find");
        // An unknown code gets an exclamation message, and the window stays where it was.
        QCOMPARE(d.prompter.last(), QStringLiteral("无符合条件记录"));
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Exclamation);

        // Answering no keeps the entry, and the question has only Yes and No buttons.
        d.prompter.answers << MsgResult::No;
        d.click("Dele");
        QCOMPARE(d.prompter.last(), QStringLiteral("确认删除当前记录"));
        QCOMPARE(d.prompter.messages.last().buttons, MsgButtons::YesNo);
        QCOMPARE(d.count("SELECT count(*) FROM bmzd WHERE bmcode='02'"), 1);
        d.prompter.answers << MsgResult::Yes;
        d.click("Dele");
        QCOMPARE(d.count("SELECT count(*) FROM bmzd WHERE bmcode='02'"), 0);
        // After a delete the window is back on the first entry.
        QCOMPARE(d.w->position(), 0);
        // A department named by a voucher is protected at opening: no delete, code box locked.
        d.move(3);
        QCOMPARE(d.w->browseList().text("bmcode"), QString("03"));
        QVERIFY(!d.w->action("Dele")->isEnabled());
        QVERIFY(d.box(0)->isReadOnly());
        QVERIFY(d.box(4)->isReadOnly());
        d.move(0);
        // Back on an unused entry, delete and the code box are open again.
        QVERIFY(d.w->action("Dele")->isEnabled());
        QVERIFY(!d.box(0)->isReadOnly());
    }

    void deleteRefusedForAUseSavedAfterOpening() {
        DictDriver d(DictionaryKind::departments());
        d.db.expectLedgerFindings();  // a voucher header or line alone stands for a use of the entry
        d.insert("01", "a");
        d.open();
        QVERIFY(d.w->action("Dele")->isEnabled());
        // The use is stored only after the window opened, so the Dele button is still on.
        d.db.conn().exec("INSERT INTO ckv(dj_id, year, month, headcode, ckcode, count) VALUES (1, 2026, '12', 'x', '01', 1)");
        d.click("Dele");
        // Deleting checks for uses again at that moment: the confirmation is followed by a
        // refusal.
        QCOMPARE(d.prompter.texts(), (QStringList{QStringLiteral("确认删除当前记录"), QStringLiteral("当前编码已被使用，不能删除！")}));
        QCOMPARE(d.count("SELECT count(*) FROM bmzd"), 1);
        // After the refusal Dele is switched off for this entry.
        QVERIFY(!d.w->action("Dele")->isEnabled());
    }

    void changedEntryIsWrittenWhenMovingOn() {
        // Entries without an accepted category (stored elsewhere) can still be renamed.
        DictDriver d(DictionaryKind::departments());
        d.insert("01", "a");
        d.insert("02", "b");
        d.open();
        d.box(1)->setFocus();
        d.box(1)->selectAll();
        QTest::keyClicks(d.box(1), "aa");
        // Moving on stores the typed name and shows the next entry.
        d.move(2);
        QCOMPARE(d.text("SELECT name FROM bmzd WHERE bmcode='01'"), QString("aa"));
        QCOMPARE(d.box(1)->text(), QString("b"));
    }

    // A change that fails a check can always be given up: Cancel and Esc bring the stored values back;
    // closing asks 保存/不保存/取消 and 不保存 discards it, so the window (and the program) can end.
    void refusedChangeCanBeAbandoned() {
        DictDriver d(DictionaryKind::departments());
        d.insert("01", "a");
        d.insert("02", "b");
        d.open();
        // With nothing changed, Save and Cancel are off.
        QVERIFY(!d.w->action("Save")->isEnabled());
        QVERIFY(!d.w->action("Cancel")->isEnabled());
        d.box(1)->setFocus();
        d.box(1)->selectAll();
        // Emptying the name counts as a change and switches both on.
        QTest::keyClick(d.box(1), Qt::Key_Delete);
        QVERIFY(d.w->action("Save")->isEnabled());
        QVERIFY(d.w->action("Cancel")->isEnabled());
        // Moving on checks the change. The empty name is refused and the window stays on the first
        // entry.
        d.move(2);
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("部门名称不能为空")});
        QCOMPARE(d.w->position(), 0);
        // Cancel brings back the stored name and switches Cancel off again.
        d.click("Cancel");
        QCOMPARE(d.box(1)->text(), QString("a"));
        QVERIFY(!d.w->action("Cancel")->isEnabled());
        d.prompter.clear();
        // With the change given up, moving on passes and reaches the second entry.
        d.move(2);
        QVERIFY(d.prompter.messages.isEmpty());
        QCOMPARE(d.w->position(), 1);

        // Esc in the box.
        d.box(1)->setFocus();
        d.box(1)->selectAll();
        QTest::keyClick(d.box(1), Qt::Key_Delete);
        QTest::keyClick(d.box(1), Qt::Key_Escape);
        QCOMPARE(d.box(1)->text(), QString("b"));
        // Esc leaves no pending input behind.
        QVERIFY(!d.w->hasUnsavedInput());

        // Closing: 取消 and 保存 stay, 不保存 closes and stores nothing.
        d.box(1)->setFocus();
        d.box(1)->selectAll();
        QTest::keyClick(d.box(1), Qt::Key_Delete);
        // On closing, the failed check's message comes first and the save question follows.
        const QString question = QStringLiteral("部门名称不能为空\n当前记录的修改尚未保存，是否保存？");
        // 取消 keeps the window open. 保存 does too, because the empty name still fails the check.
        for (MsgResult a : {MsgResult::Cancel, MsgResult::Yes}) {
            d.prompter.clear();
            d.prompter.answers = {a};
            QVERIFY(!d.w->close());
            QCOMPARE(d.prompter.texts(), QStringList{question});
            QCOMPARE(d.prompter.messages.first().buttons, MsgButtons::YesNoCancel);
        }
        // After the refused close the focus is back in the name box.
        QCOMPARE(d.focusName(), QString("Text1_1"));
        d.prompter.answers = {MsgResult::No};
        // 不保存 closes the window and leaves the stored name as it was.
        QVERIFY(d.w->close());
        QCOMPARE(d.text("SELECT name FROM bmzd WHERE bmcode='02'"), QString("b"));
        d.w.reset();
    }

    // Goods without a unit are refused by Save and by Enter in the last box; nothing is stored.
    void goodsUnitRequiredOnSave() {
        DictDriver d(DictionaryKind::goods());
        d.open();
        d.click("Add");
        QVERIFY(d.enter(0, "01"));
        QVERIFY(d.enter(1, QStringLiteral("文具")));
        // Save checks the unit before storing. It warns with an exclamation icon and puts the
        // focus in the unit box, Text1_3.
        d.click("Save");
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("计量单位不能为空")});
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Exclamation);
        QCOMPARE(d.focusName(), QString("Text1_3"));
        // Enter in box 10, the last goods box, tries to store too and gives the same refusal a
        // second time.
        d.box(10)->setFocus();
        QTest::keyClicks(d.box(10), "2");
        QTest::keyClick(d.box(10), Qt::Key_Return);
        QCOMPARE(d.prompter.texts().size(), 2);
        QCOMPARE(d.prompter.last(), QStringLiteral("计量单位不能为空"));
        QCOMPARE(d.count("SELECT count(*) FROM spzd"), 0);
    }

    // A stored figure in the goods panel, reached by a click or Enter, is replaced by typing.
    void goodsFigureReplacedByTyping() {
        DictDriver d(DictionaryKind::goods());
        // The entry starts with stored figures 100 and 10 in sp_max and sp_mix.
        d.insert("01", "a", ", spdw, sp_max, sp_mix", QStringLiteral(", '个', 100, 10"));
        d.open();
        // Clicking in the box and typing 120 gives exactly "120", so the stored 100 is replaced
        // and not added to.
        QTest::mouseClick(d.box(5), Qt::LeftButton);
        QCOMPARE(d.focusName(), QString("Text1_5"));
        QTest::keyClicks(d.box(5), "120");
        QCOMPARE(d.box(5)->text(), QString("120"));
        QTest::keyClick(d.box(5), Qt::Key_Return);
        QCOMPARE(d.focusName(), QString("Text1_6"));
        // Reached by Enter, box 6 likewise drops its stored 10 when typed into.
        QTest::keyClicks(d.box(6), "20");
        QCOMPARE(d.box(6)->text(), QString("20"));
        // Closing stores the changed figures without a question here.
        d.w->close();
        QCOMPARE(d.count("SELECT sp_max FROM spzd"), 120);
        QCOMPARE(d.count("SELECT sp_mix FROM spzd"), 20);
        d.w.reset();
    }

    void goodsOpenBehindTheWaitWindow() {
        TestDb db;
        RecordingPrompter prompter;
        MainWindow m(db.session());
        registerWindows(m);
        m.show();
        // Asking for the wait window returns no window, because the goods window is only opened
        // later, behind it.
        QCOMPARE(m.openWindow("Form_spbmdy_wait"), nullptr);
        auto* wait = m.findChild<GoodsWaitWindow*>("Form_spbmdy_wait");
        QVERIFY(wait);
        QCOMPARE(wait->findChild<QLabel*>("Label1")->text(), QStringLiteral("正在读入帐务信息，请稍候..."));
        // QTRY waits for the goods window to appear and then for the wait window to go.
        QTRY_VERIFY(m.findWindow("Form_spbmdy"));
        QTRY_VERIFY(!m.findChild<GoodsWaitWindow*>("Form_spbmdy_wait"));
        QVERIFY(qobject_cast<CodeDictionaryWindow*>(m.findWindow("Form_spbmdy")->widget()));
        // Opening again brings the open window forward without a second one.
        QCOMPARE(m.openWindow("Form_spbmdy_wait"), nullptr);
        QVERIFY(!m.findChild<GoodsWaitWindow*>("Form_spbmdy_wait"));
        // The other windows open directly and return their window.
        for (const char* name : {"Form_set", "Form_bmbmdy", "Form_wlbmdy"}) QVERIFY(m.openWindow(name));
    }

    void goodsEnterChain() {
        DictDriver d(DictionaryKind::goods());
        d.insert("01", QStringLiteral("文具"));
        d.insert("0101", QStringLiteral("笔"));
        d.insert("0101001", QStringLiteral("铅笔"));
        d.open();
        QCOMPARE(d.w->browseList().position(), 2);  // opens on the last entry
        QVERIFY(d.w->moveButton(0)->isEnabled());
        QVERIFY(!d.w->moveButton(3)->isEnabled());
        d.click("Add");
        QVERIFY(!d.w->action("Dele")->isEnabled());
        QCOMPARE(d.box(0)->text(), QString("02"));  // from the first entry: nothing stored yet
        // Under "0101" the goods third level has three characters, so the sibling of 0101001 is
        // 0101002.
        QVERIFY(d.enter(0, "0101002"));
        QVERIFY(d.enter(1, QStringLiteral("铅笔")));
        // A repeated name only gives information, and the chain goes on.
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("商品名称重复!")});
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Information);
        QVERIFY(d.enter(2, "qb"));
        QCOMPARE(d.box(2)->text(), QString("QB"));
        QVERIFY(d.enter(4, ""));  // no barcode
        QVERIFY(d.enter(3, ""));
        QCOMPARE(d.prompter.last(), QStringLiteral("计量单位不能为空"));
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Exclamation);
        QVERIFY(d.enter(3, QStringLiteral("支")));
        QVERIFY(d.enter(5, "100"));
        // A figure box refuses text that is not a number and names the box in the message.
        QVERIFY(d.enter(6, "x"));
        QCOMPARE(d.prompter.last(), QStringLiteral("最低储量  请输入数字！"));
        QVERIFY(d.enter(6, "10"));
        QVERIFY(d.enter(7, "HB"));
        QVERIFY(d.enter(8, QStringLiteral("上海")));
        QVERIFY(d.enter(9, "720"));
        // Enter in box 10 stores the entry, here with level 3 and the typed price.
        QVERIFY(d.enter(10, "1.5"));
        RecordSet rs = d.db.conn().query("SELECT * FROM spzd WHERE headcode='0101002'");
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.value(0, "name").toString(), QStringLiteral("铅笔"));
        QCOMPARE(rs.value(0, "spdw").toString(), QStringLiteral("支"));
        QCOMPARE(rs.value(0, "sp_max").toDouble(), 100.0);
        QCOMPARE(rs.value(0, "spsj").toDouble(), 1.5);
        QCOMPARE(rs.value(0, "point_h").toInt(), 3);
        // The next code counts on from the stored one: 0101002 is followed by 0101003.
        QCOMPARE(d.box(0)->text(), QString("0101003"));
        if (qEnvironmentVariableIsSet("TV_SHOTS")) d.w->grab().save(qEnvironmentVariable("TV_SHOTS") + "/goods.png");
        d.click("Cancel");
        // Leaving adding switches Dele back on.
        QVERIFY(d.w->action("Dele")->isEnabled());
    }

    // A code under a goods item with voucher lines is refused at Enter in the code box; the focus stays
    // there and the item stays a leaf. A code under an unused entry passes.
    void goodsNoCodeUnderAnItemInUse() {
        DictDriver d(DictionaryKind::goods(), {3, 2, 2, 2});
        d.db.expectLedgerFindings();  // a voucher header or line alone stands for a use of the entry
        d.insert("01", QStringLiteral("文具"), ", spdw", QStringLiteral(", '个'"));
        d.insert("0101", QStringLiteral("铅笔"), ", spdw", QStringLiteral(", '支'"));
        // "01" is marked as no leaf, since it has the child "0101".
        d.db.conn().exec("UPDATE spzd SET zzbj=0 WHERE headcode='01'");
        // One voucher line for "0101" puts that item in use.
        d.db.conn().exec("INSERT INTO ckv(dj_id, year, month, headcode, ckcode, count) VALUES (1, 2026, '12', '0101', '01', 1)");
        d.open();
        d.click("Add");
        // A child under the used "0101" is refused with a critical message.
        QVERIFY(d.enter(0, "010101"));
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("上级编码已被使用，不能增加下级编码！")});
        QCOMPARE(d.prompter.messages.first().icon, MsgIcon::Critical);
        QCOMPARE(d.focusName(), QString("Text1_0"));
        d.prompter.clear();
        // "0102" sits under "01", which has no voucher lines, so it passes.
        QVERIFY(d.enter(0, "0102"));
        QVERIFY(d.prompter.messages.isEmpty());
        QCOMPARE(d.focusName(), QString("Text1_1"));
        d.click("Cancel");
        // Nothing was stored under "0101", and it keeps its leaf flag 1.
        QCOMPARE(d.count("SELECT count(*) FROM spzd WHERE headcode LIKE '0101%'"), 1);
        QCOMPARE(d.count("SELECT zzbj FROM spzd WHERE headcode='0101'"), 1);
    }

    void goodsSalesEnterWhileBrowsingMovesOn() {
        DictDriver d(DictionaryKind::goods());
        d.insert("01", "a");
        d.insert("02", "b");
        d.open();
        d.move(0);
        // Enter in box 10 while browsing moves to the next entry and puts the focus in the code
        // box.
        d.box(10)->setFocus();
        QTest::keyClick(d.box(10), Qt::Key_Return);
        QCOMPARE(d.w->position(), 1);
        QCOMPARE(d.focusName(), QString("Text1_0"));
        QCOMPARE(d.box(1)->text(), QString("b"));
        // Past the last entry the panel is empty and Enter stays there.
        d.box(10)->setFocus();
        // From the last entry, position 1, Enter goes on to position 2, past the end, with an
        // empty panel.
        QTest::keyClick(d.box(10), Qt::Key_Return);
        QCOMPARE(d.w->position(), 2);
        QCOMPARE(d.box(1)->text(), QString());
        d.box(10)->setFocus();
        QTest::keyClick(d.box(10), Qt::Key_Return);
        QCOMPARE(d.w->position(), 2);
    }

    void goodsDeleteProtectionAndClosing() {
        DictDriver d(DictionaryKind::goods());
        d.db.expectLedgerFindings();  // a voucher header or line alone stands for a use of the entry
        // Three levels of goods: 01, then 0101, then the three 0101 children.
        for (const char* c : {"01", "0101", "0101001", "0101002", "0101003"}) d.insert(c, "g");
        // An opening-balance row for 0101002. Deleting the item removes it as well.
        d.db.conn().exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES "
                         "('0101002','01','期初','0',0,0,0)");
        // One voucher line puts 0101003 in use.
        d.db.conn().exec("INSERT INTO ckv(dj_id, year, month, headcode, ckcode, count) VALUES (1, 2026, '12', '0101003', '01', 1)");
        d.open();
        // The used item is protected at opening.
        QCOMPARE(d.w->browseList().text("headcode"), QString("0101003"));
        QVERIFY(!d.w->action("Dele")->isEnabled());
        QVERIFY(d.box(0)->isReadOnly());
        QVERIFY(!d.box(1)->isReadOnly());
        // Opening also records the use in used_tag.
        QCOMPARE(d.count("SELECT used_tag FROM spzd WHERE headcode='0101003'"), 1);
        // move(1) goes back one entry.
        d.move(1);
        QCOMPARE(d.w->browseList().text("headcode"), QString("0101002"));
        d.click("Dele");
        // Goods ask with their own wording and an exclamation icon. The unused item and its
        // balance row are both removed.
        QCOMPARE(d.prompter.last(), QStringLiteral("是否删除当前记录"));
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Exclamation);
        QCOMPARE(d.count("SELECT count(*) FROM spzd WHERE headcode='0101002'"), 0);
        QCOMPARE(d.count("SELECT count(*) FROM spye WHERE headcode='0101002'"), 0);
        QCOMPARE(d.w->position(), 0);
        // Blanks every level and marks every item a leaf, so closing has to work both out again.
        d.db.conn().exec("UPDATE spzd SET point_h=NULL, zzbj=1");
        d.close();
        // Closing recomputes them. 01 is level 1 and 0101 level 2, both parents, so no leaf.
        // 0101001 and 0101003 are level 3 leaves.
        RecordSet rs = d.db.conn().query("SELECT headcode, point_h, zzbj FROM spzd ORDER BY headcode");
        QCOMPARE(rs.rowCount(), 4);
        const int level[] = {1, 2, 3, 3};
        const int leaf[] = {0, 0, 1, 1};
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(rs.value(r, 1).toInt(), level[r]);
            QCOMPARE(rs.value(r, 2).toInt(), leaf[r]);
        }
    }

    void supplierTypeOrderAndLeaves() {
        DictDriver d(DictionaryKind::suppliers());
        // lsr holds the type: 01 supplier, 02 customer, as the tooltip below says.
        d.insert("01", QStringLiteral("客户甲"), ", lsr", ", '02'");
        d.insert("02", QStringLiteral("供应商乙"), ", lsr", ", '01'");
        d.open();
        // The list is ordered by type before code, so supplier "02" comes ahead of customer "01".
        QCOMPARE(d.w->browseList().text("wlcode"), QString("02"));  // suppliers before customers
        QCOMPARE(d.box(2)->toolTip(), QStringLiteral("01 供应商  02 客户"));
        d.click("Add");
        QCOMPARE(d.box(0)->text(), QString("03"));
        QVERIFY(d.enter(0, "0201"));
        QVERIFY(d.enter(1, QStringLiteral("客户丙")));
        // "1" is too short and "03" is no type. Both get the same message with its trailing space,
        // and the focus stays in the type box.
        for (const char* bad : {"1", "03"}) {
            QVERIFY(d.enter(2, bad));
            QCOMPARE(d.prompter.last(), QStringLiteral("往来单位类型错误! 01 为供应商，02 为客户。 "));
            QCOMPARE(d.focusName(), QString("Text1_2"));
        }
        d.prompter.clear();
        QVERIFY(d.enter(2, "02"));
        QCOMPARE(d.focusName(), QString("Text1_3"));
        // Boxes 3 to 9 are filled, and box 3's "kb" is stored upper case in dh.
        for (int i = 3; i < 10; ++i) QVERIFY(d.enter(i, i == 3 ? "kb" : "x"));
        // Enter in box 10 stores the customer 0201 and starts the next entry.
        QVERIFY(d.enter(10, "123"));
        QVERIFY(d.prompter.messages.isEmpty());
        QCOMPARE(d.text("SELECT dh FROM wlzd WHERE wlcode='0201'"), QString("KB"));
        // "01" is accepted as well.
        QVERIFY(d.enter(0, "0202"));
        QVERIFY(d.enter(1, QStringLiteral("供应商丁")));
        QVERIFY(d.enter(2, "01"));
        QVERIFY(d.prompter.messages.isEmpty());
        d.click("Save");
        if (qEnvironmentVariableIsSet("TV_SHOTS")) d.w->grab().save(qEnvironmentVariable("TV_SHOTS") + "/partners.png");
        const RecordSet& rs = d.w->browseList();
        QStringList order;
        for (int r = 0; r < rs.rowCount(); ++r) order << rs.value(r, "wlcode").toString();
        // Worked order: suppliers 02 and 0202 (typed 01), then customers 01 and 0201 (typed 02),
        // each group by code.
        QCOMPARE(order, (QStringList{"02", "0202", "01", "0201"}));
        d.close();
        // The supplier parent whose child is a customer is no leaf; both children are.
        QCOMPARE(d.count("SELECT zzbj FROM wlzd WHERE wlcode='02'"), 0);
        QCOMPARE(d.count("SELECT zzbj FROM wlzd WHERE wlcode='0201'"), 1);
        QCOMPARE(d.count("SELECT zzbj FROM wlzd WHERE wlcode='0202'"), 1);
        QCOMPARE(d.count("SELECT zzbj FROM wlzd WHERE wlcode='01'"), 1);
        // rs_gysbm lists the leaf 0201 and leaves out the parent 02.
        QVERIFY(d.db.session().rs_gysbm.indexOf("wlcode", "02") < 0);
        QVERIFY(d.db.session().rs_gysbm.indexOf("wlcode", "0201") >= 0);
    }
    // The list print from the window: each heading stands over its column and names it as the window's
    // list does; the find prompt is titled 查询.
    void listPrintHeadingsAndFindTitle_data() {
        // Each row pairs a window with the headings expected in the printed list, in order, and
        // the field each heading stands over.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("departments") << "Form_bmbmdy"
                                     << QStringList{"部 门 名 称", "部 门 编 码", "部门类别", "简  码", "电  话"}
                                     << QStringList{"name", "bmcode", "bmsm", "fzr", "dh"};
        QTest::newRow("goods") << "Form_spbmdy"
                               << QStringList{"商 品 名 称", "商 品 编 码", "商品简码", "商品条码", "规格型号", "计量单位",
                                              "单  价", "产  地  "}
                               << QStringList{"name", "headcode", "spjm", "sptm", "spgg", "spdw", "spdj", "spcd"};
        QTest::newRow("partners") << "Form_wlbmdy"
                                  << QStringList{"供 应 商 名 称", "供应商编码", "单位类型", "简  码", "法人代表"}
                                  << QStringList{"name", "wlcode", "lsr", "dh", "frdb"};
    }
    void listPrintHeadingsAndFindTitle() {
        QFETCH(QString, window);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, fields);
        const DictionaryKind& k = *DictionaryKind::byWindowName(window);
        DictDriver d(k, {}, true);
        d.open();
        d.click("PrintView");
        report::ReportPreview* preview = nullptr;
        // The preview opens as its own top-level window, so the top-level widgets are searched for
        // it.
        for (QWidget* tl : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<report::ReportPreview*>(tl)) preview = r;
        QVERIFY(preview);
        const report::PagePlan& plan = preview->plan();
        // The window's own captions of its list columns, blanks left out.
        QHash<QString, QString> captions;
        // Maps each list column's field to the window's header text with spaces removed, matching
        // how the headings are compared.
        for (int c = 0; c < d.w->fullGrid()->model()->columnCount(); ++c)
            captions.insert(k.fullColumns.value(c).field,
                            d.w->fullGrid()->model()->headerData(c, Qt::Horizontal).toString().remove(' '));
        for (int i = 0; i < headings.size(); ++i) {
            // Headings are named Heading1, Heading2 and so on, in the order of the data row. Field
            // items are named f_ plus the field.
            const report::PlanItem* h = plan.find(0, QString("Heading%1").arg(i + 1));
            const report::PlanItem* f = plan.find(0, "f_" + fields[i], 0);
            QVERIFY(h && f);
            QCOMPARE(h->text, headings[i]);
            // Equal left edges keep each heading over its column.
            QCOMPARE(h->rect.left(), f->rect.left());
            // A column the window shows is named as its list or its panel names it.
            const QString heading = QString(headings[i]).remove(' ');
            QStringList names;
            if (captions.contains(fields[i])) names << captions.value(fields[i]);
            for (const DictionaryField& p : k.fields)
                if (p.column == fields[i]) names << p.label();
            // The name and code columns, and fields neither the list nor the panel names, are only
            // checked for position.
            if (fields[i] != "name" && fields[i] != k.codeColumn && !names.isEmpty())
                QVERIFY2(names.contains(heading), qPrintable(heading + " / " + names.join(',')));
        }
        preview->close();
        // The dictionary window is made active again before Find, after the preview closes.
        QApplication::setActiveWindow(d.w.get());
        d.click("Find");
        QCOMPARE(d.prompter.inputTitles, QStringList{"查询"});
    }
};

// QTEST_MAIN builds the program's main, which runs every private slot above as a test with its
// data rows.
QTEST_MAIN(TestDictionaryWindow)
#include "test_dictionarywindow.moc"
