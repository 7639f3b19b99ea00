/*
 * Exercises the form helpers against a recording prompter: field checks by type, length and
 * required flag, error texts by numeric code and by database error kind, the real message box's
 * default answer, focus return and title width, grid row deletion, and the operator log. Each test
 * that checks a message creates a test::RecordingPrompter first; its texts and icons are then
 * compared. Tests that touch the store use a test::TestDb for a real connection, session and
 * settable clock.
 */
#include "fixtures/testdb.h"
#include "widgets/formhelpers.h"
#include "core/session/oplog.h"
#include "widgets/prompter.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace tv;

class TestFormHelpers : public QObject {
    Q_OBJECT
private slots:
    // Rows show that type names match in either case, that length counts characters rather than
    // bytes or UTF-16 units, that single-digit month and day are accepted, and that an unknown
    // type fails without any message.
    void checkField_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("len");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::newRow("char lower case at limit") << "char" << 4 << "abcd" << "1" << true << "";
        QTest::newRow("char too long") << "char" << 4 << "abcde" << "1" << false << "名称 输入数据超长!";
        QTest::newRow("chinese counts one each") << "CHAR" << 2 << "仓库" << "1" << true << "";
        // A rare character beyond the basic plane (names use them) is one character too.
        QTest::newRow("rare character counts one") << "CHAR" << 2 << "𠀾明" << "1" << true << "";
        // Three characters beyond the basic plane are six UTF-16 units but count as three, which
        // is still over the limit of 2.
        QTest::newRow("rare characters over limit") << "CHAR" << 2 << "𠀾𠀾𠀾" << "1" << false << "名称 输入数据超长!";
        QTest::newRow("nume empty allowed") << "NUME" << 10 << "" << "0" << true << "";
        QTest::newRow("nume empty required") << "NUME" << 10 << "" << "1" << false << "名称 数据不能为空!";
        // The numeric message has two spaces after the label, and the comparison is exact.
        QTest::newRow("nume with letter") << "NUME" << 10 << "12a" << "1" << false << "名称  请输入数字！";
        // Surrounding blanks are tolerated and a sign and decimal point are accepted.
        QTest::newRow("nume signed decimal") << "NUME" << 10 << " -12.5 " << "1" << true << "";
        QTest::newRow("date ok") << "DATE" << 10 << "2004-4-1" << "1" << true << "";
        QTest::newRow("date bad") << "DATE" << 10 << "2004-13-1" << "1" << false << "名称 请输入日期！";
        QTest::newRow("unknown type") << "MONEY" << 10 << "1" << "1" << false << "";
    }
    void checkField() {
        QFETCH(QString, type);
        QFETCH(int, len);
        QFETCH(QString, value);
        QFETCH(QString, flag);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        test::RecordingPrompter p;
        // Flag "0" lets an empty value pass, while "1" makes it an error, as the two empty NUME
        // rows show.
        QCOMPARE(check_field(type, len, value, "名称", flag), ok);
        QCOMPARE(p.last(), message);
        // The icon is checked only when a message was expected, since a passing check leaves
        // nothing recorded.
        if (!message.isEmpty()) QCOMPARE(p.messages.last().icon, MsgIcon::Exclamation);
    }

    void showError() {
        test::RecordingPrompter p;
        // A positive code gives the numbered text with the suffix and a Critical icon, while
        // -2147467259 takes the data-error wording instead.
        show_error(3021, "D");
        QCOMPARE(p.last(), QString("错误号 3021D，退出"));
        QCOMPARE(p.messages.last().icon, MsgIcon::Critical);
        show_error(-2147467259, "D");
        QCOMPARE(p.last(), QString("数据有误，请重新输入!-2147467259D"));
    }

    // Engine errors by their portable kind: data the store refused asks for the input again; a lock, a
    // read-only file, a full disk or a disk error is said in words and that nothing was saved; never
    // "，退出" for them, since nothing exits.
    void showErrorByKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("constraint") << int(DbErrorKind::Constraint) << "数据有误，请重新输入!-2147467259E";
        QTest::newRow("type") << int(DbErrorKind::DataType) << "数据有误，请重新输入!-2147467259E";
        QTest::newRow("busy") << int(DbErrorKind::Busy)
                              << "数据文件正被其他程序使用，等候后仍未能完成：本次操作没有保存任何数据，请稍后再试。";
        QTest::newRow("read-only") << int(DbErrorKind::ReadOnly)
                                   << "数据库是只读的（文件或所在文件夹不能写入，或以只读方式打开）：本次操作没有保存任何数据。";
        QTest::newRow("disk full") << int(DbErrorKind::DiskFull)
                                   << "磁盘已满：本次操作没有保存任何数据。请腾出磁盘空间后再试。";
        QTest::newRow("io") << int(DbErrorKind::Io)
                            << "读写数据文件时出错（磁盘或网络共享）：本次操作没有保存任何数据。\nE";
        // Other falls back to the numbered form, using the code 7 given to DbError.
        QTest::newRow("other") << int(DbErrorKind::Other) << "错误号 7E，退出";
    }
    void showErrorByKind() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        test::RecordingPrompter p;
        show_error(DbError(DbErrorKind(kind), 7, "E"));
        // Each kind yields exactly one message, never a follow-up.
        QCOMPARE(p.texts(), QStringList{text});
    }

    // A real constraint violation reaches the data-error branch.
    void constraintViolationIsADataError() {
        test::TestDb db;
        test::RecordingPrompter p;
        try {
            // QFAIL catches an insert that unexpectedly succeeds, and show_error then gets the
            // failure only as a std::exception reference.
            db.conn().exec("INSERT INTO czyzd(czy_name, sys_tag) VALUES ('system', 0)");
            QFAIL("no error");
        } catch (const std::exception& e) {
            show_error(e);
        }
        QVERIFY2(p.last().startsWith("数据有误，请重新输入!"), qPrintable(p.last()));
    }

    // Through the real message box: Enter answers a destructive question with its default No, and the
    // window and control that had the keyboard get it back when the box closes.
    void enterAnswersTheDefaultAndTheKeyboardComesBack() {
        QWidget window;
        auto* box = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box);
        // msgBox blocks in its modal loop, so the key press has to be queued beforehand and find
        // the box as the active modal widget.
        QTimer::singleShot(50, [] {
            if (QWidget* m = QApplication::activeModalWidget()) QTest::keyClick(m, Qt::Key_Return);
        });
        // No is passed as the default, so Enter must return No rather than Yes.
        QCOMPARE(msgBox("确认删除所有日志吗?", MsgIcon::Question, MsgButtons::YesNo, &window, MsgResult::No),
                 MsgResult::No);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QTRY_COMPARE(QApplication::focusWidget(), box);
    }

    // The real message box is wide enough for its whole title beside the frame's buttons, whatever the
    // text; the title is the application's unless the caller names one.
    void messageBoxWideEnoughForItsTitle() {
        // The null title must show the application's name, and the named one must show as given.
        for (const QString& title : {QString(), QStringLiteral("口令变更")}) {
            QString shownTitle;
            int width = 0;
            // The box is read before Enter closes it, and the lambda captures by reference because
            // msgBox returns only after it has run.
            QTimer::singleShot(50, [&] {
                if (QWidget* m = QApplication::activeModalWidget()) {
                    shownTitle = m->windowTitle();
                    width = m->width();
                    QTest::keyClick(m, Qt::Key_Return);
                }
            });
            msgBox("好", MsgIcon::Information, MsgButtons::Ok, nullptr, MsgResult::Ok, title);
            QCOMPARE(shownTitle, title.isEmpty() ? QString("Quillmere") : title);
            QVERIFY2(width >= titleWidth(shownTitle), qPrintable(QString("%1 < %2").arg(width).arg(titleWidth(shownTitle))));
            // titleWidth must exceed the bare text advance by more than 100 pixels, leaving room
            // for the frame's buttons.
            QVERIFY(titleWidth(shownTitle) > QFontMetrics(QApplication::font()).horizontalAdvance(shownTitle) + 100);
        }
    }

    void deleteGridRow_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("after");
        // Row 0 is a header, and deleting a data row shifts later rows up and blanks the last one;
        // for example, deleting row 2 of h,1,2,3 gives h,1,3 and empty.
        QTest::newRow("middle") << 2 << QStringList{"h", "1", "3", ""};
        QTest::newRow("last") << 3 << QStringList{"h", "1", "2", ""};
        QTest::newRow("first") << 1 << QStringList{"h", "2", "3", ""};
    }
    void deleteGridRow() {
        QFETCH(int, row);
        QFETCH(QStringList, after);
        QTableWidget grid(4, 2);
        const QStringList before{"h", "1", "2", "3"};
        for (int r = 0; r < 4; ++r) {
            grid.setItem(r, 0, new QTableWidgetItem(before[r]));
            grid.setItem(r, 1, new QTableWidgetItem(before[r] + "b"));
        }
        delete_grid_row(row, &grid);
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(grid.item(r, 0)->text(), after[r]);
            // The blanked last row still has items with empty text, because item() is dereferenced
            // for every cell.
            QCOMPARE(grid.item(r, 1)->text(), after[r].isEmpty() ? QString() : after[r] + "b");
        }
    }

    void operatorLogOpensAndClosesByCaption() {
        test::TestDb db;
        // The first open is logged before any operator is set, so three rows exist, ordered by
        // tag.
        log_open(db.session(), "入库单");
        db.session().current_operator = "王敏";
        log_open(db.session(), "入库单");
        log_open(db.session(), "单据查询");
        // A fixed clock makes last_time predictable and shows its stored format yyyy-MM-dd
        // hh:mm:ss.
        db.setNow(QDateTime(QDate(2026, 12, 13), QTime(16, 11, 5)));
        // Closing by caption stamps both 入库单 rows, including the one opened under the earlier
        // operator, but not 单据查询.
        log_close(db.session(), "入库单");
        RecordSet rs = db.conn().query("SELECT czyname, czyxm, last_time FROM czyrz ORDER BY tag");
        QCOMPARE(rs.rowCount(), 3);
        QCOMPARE(rs.value(0, "last_time").toString(), QString("2026-12-13 16:11:05"));
        QCOMPARE(rs.value(1, "czyname").toString(), QString("王敏"));
        QCOMPARE(rs.value(1, "last_time").toString(), QString("2026-12-13 16:11:05"));
        QVERIFY(rs.value(2, "last_time").isNull());
    }
};

QTEST_MAIN(TestFormHelpers)
#include "test_formhelpers.moc"
