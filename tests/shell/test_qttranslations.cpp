#include "shell/qttranslations.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// The buttons of the standard dialogs speak the program's language.
class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void standardButtonsAreChinese() {
        QVERIFY(tv::installQtTranslations());
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QString("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("取消"));
        QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(QString("是")));
        QVERIFY(box.button(QMessageBox::No)->text().startsWith(QString("否")));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "test_qttranslations.moc"
