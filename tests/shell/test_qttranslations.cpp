/*
 * Checks that Qt's own texts and the program's dates and times come out in Chinese once the
 * shell's translation and locale calls have run. Each slot makes its own call first and then
 * checks the result on freshly built widgets or on returned strings.
 */
#include "core/session/operatorlog.h"
#include "shell/qttranslations.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// The buttons of the standard dialogs speak the program's language.
class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void standardButtonsAreChinese() {
        // The translations are installed before the box is built, so its standard buttons are
        // created with translated texts.
        QVERIFY(tv::installQtTranslations());
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QString("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("取消"));
        // Only the first character is fixed for Yes and No; whatever follows in the translated
        // text is left open.
        QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(QString("是")));
        QVERIFY(box.button(QMessageBox::No)->text().startsWith(QString("否")));
    }

    // The program's own times and dates are Chinese whatever the system's locale (the tests run under C).
    void datesAndTimesAreChinese() {
        // Asserting the C locale first makes sure the Chinese output below comes from
        // useChineseLocale and not from the machine's own setting.
        QCOMPARE(QLocale::system().language(), QLocale::C);
        tv::useChineseLocale();
        // 16:11:05 is shown as 04:11:05 with the afternoon marker, so displayTime uses a 12-hour
        // clock with the locale's AM/PM text.
        QCOMPARE(tv::OperatorLog::displayTime("2026-12-13 16:11:05"), QString("2026-12-13 04:11:05 下午"));
        QCOMPARE(tv::OperatorLog::displayTime("2026-12-13 09:11:05"), QString("2026-12-13 09:11:05 上午"));
        QCOMPARE(QLocale().monthName(12), QString("十二月"));
        QDateEdit edit(QDate(2026, 12, 13));
        // A widget created after the call takes the default QLocale, so the date editor is Chinese
        // as well.
        QCOMPARE(edit.locale().language(), QLocale::Chinese);
    }
};

QTEST_MAIN(TestQtTranslations)
#include "test_qttranslations.moc"
