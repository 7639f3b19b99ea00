// The settings window Form_set: level boxes, their checks and Save; the calendar grid.
#include "core/terms/codestructure.h"
#include "core/session/session.h"
#include "fixtures/testdb.h"
#include "masterdata/codedictionarywindow.h"
#include "masterdata/openingbalancewindow.h"
#include "masterdata/settingswindow.h"
#include "store/connection.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QHeaderView>
#include <QScopeGuard>
#include <QtTest>
#include <memory>

using namespace tv;
using namespace tv::test;

namespace {

struct Driver {
    Driver() { }
    void open() {
        w = std::make_unique<SettingsWindow>(db.session());
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    QLineEdit* box(StructureRow r, int i) { return w->boxes(r).at(i); }
    // Replaces the box's text by typing, as the operator does.
    void type(StructureRow r, int i, const QString& text) {
        QLineEdit* b = box(r, i);
        b->setFocus();
        b->selectAll();
        QTest::keyClicks(b, text);
    }
    void save() {
        auto* bar = w->findChild<QToolBar*>("Toolbar");
        QTest::mouseClick(bar->widgetForAction(w->findChild<QAction*>("Save")), Qt::LeftButton);
    }
    int ztinfo(const QString& col) { return db.conn().scalar("SELECT " + col + " FROM ztinfo").toInt(); }

    TestDb db;
    RecordingPrompter prompter;
    std::unique_ptr<SettingsWindow> w;
};

}  // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void levelChecksAsTheOperatorTypes() {
        Driver d;
        d.open();
        QCOMPARE(d.w->findChild<QAction*>("Save")->isVisible(), true);
        // Suppliers: level 3 while level 2 is 0.
        d.type(StructureRow::Suppliers, 1, "0");
        d.prompter.clear();
        d.type(StructureRow::Suppliers, 2, "2");
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("上级长度未定义")});
        QCOMPARE(d.prompter.messages.first().icon, MsgIcon::Critical);
        QCOMPARE(d.box(StructureRow::Suppliers, 2)->text(), QString("0"));
        QCOMPARE(QApplication::focusWidget(), d.box(StructureRow::Suppliers, 1));
        // Departments, with the spin button.
        d.type(StructureRow::Departments, 1, "0");
        d.prompter.clear();
        auto* up = d.w->findChild<QWidget*>("UpDown6")->findChild<QToolButton*>("up");
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("上级长度未定义！")});
        QCOMPARE(d.box(StructureRow::Departments, 2)->text(), QString("0"));
        // Goods level 5 while level 4 is 0.
        d.prompter.clear();
        d.type(StructureRow::Goods, 4, "2");
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("上级长度未定义！")});
        QCOMPARE(QApplication::focusWidget(), d.box(StructureRow::Goods, 3));
        // Level 2 boxes are not checked.
        d.prompter.clear();
        d.type(StructureRow::Goods, 1, "0");
        QVERIFY(d.prompter.messages.isEmpty());
    }

    void saveWritesLengthsAndCounts() {
        Driver d;
        d.open();
        const QStringList gys{"2", "2", "2"}, ly{"2", "0", "0"}, sp{"2", "2", "3", "0", "0", "0"};
        for (int i = 0; i < 3; ++i) d.type(StructureRow::Suppliers, i, gys[i]);
        for (int i = 2; i >= 0; --i) d.type(StructureRow::Departments, i, ly[i]);
        for (int i = 5; i >= 0; --i) d.type(StructureRow::Goods, i, sp[i]);
        d.prompter.clear();
        d.save();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        if (qEnvironmentVariableIsSet("TV_SHOTS")) d.w->grab().save(qEnvironmentVariable("TV_SHOTS") + "/set.png");
        QCOMPARE(d.ztinfo("gys_cd"), 3);
        QCOMPARE(d.ztinfo("gys_3"), 2);
        QCOMPARE(d.ztinfo("ly_cd"), 1);
        QCOMPARE(d.ztinfo("spkm_cd"), 3);
        QCOMPARE(d.ztinfo("spkm_3"), 3);
        // The session works with the new lengths at once.
        QCOMPARE(d.db.session().gys_struct, (QVector<int>{3, 2, 2, 2}));
        QCOMPARE(d.db.session().ly_struct, (QVector<int>{1, 2, 0, 0}));

        // A box without a whole number is refused, naming the row; nothing is written.
        d.type(StructureRow::Suppliers, 1, "x");
        d.save();
        QCOMPARE(d.prompter.messages.size(), 1);
        QVERIFY(d.prompter.last().startsWith(QStringLiteral("供应商级别长度二级")));
        QCOMPARE(d.ztinfo("gys_2"), 2);
    }

    // A new structure is refused while a window that checks codes against the old one is open, naming
    // it; nothing is written and the session keeps its lengths. With the windows closed it is saved.
    void structureChangeWaitsForOpenDictionaryWindows() {
        Driver d;
        QMdiArea area;
        area.resize(1000, 700);
        area.show();
        auto* dict = new CodeDictionaryWindow(d.db.session(), DictionaryKind::departments());
        QMdiSubWindow* dictSub = area.addSubWindow(dict);
        dictSub->show();
        auto* opening = new OpeningBalanceWindow(d.db.session());
        QMdiSubWindow* openingSub = area.addSubWindow(opening);
        openingSub->show();
        // The work area owns the settings window as it owns the others.
        d.w = std::make_unique<SettingsWindow>(d.db.session());
        const auto owned = qScopeGuard([&] { d.w.release(); });
        QMdiSubWindow* sub = area.addSubWindow(d.w.get());
        sub->show();
        d.type(StructureRow::Goods, 2, "2");
        d.prompter.clear();
        d.save();
        QCOMPARE(d.prompter.texts(), QStringList{QStringLiteral("请先关闭以下窗口，再修改编码级别：附助编码、商品期初余额")});
        QCOMPARE(d.ztinfo("spkm_3"), 3);
        QCOMPARE(d.db.session().spkm_struct, (QVector<int>{3, 2, 2, 3, 0, 0, 0}));
        // The calendar alone may be saved while they are open.
        d.type(StructureRow::Goods, 2, "3");
        d.prompter.clear();
        d.save();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        dictSub->close();
        openingSub->close();
        d.type(StructureRow::Goods, 2, "2");
        d.save();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.ztinfo("spkm_3"), 2);
        QCOMPARE(d.db.session().spkm_struct, (QVector<int>{3, 2, 2, 2, 0, 0, 0}));
    }

    // A calendar refused by the database (a period closed meanwhile) leaves the structure unwritten too.
    void refusedCalendarWritesNoStructure() {
        Driver d;
        d.open();
        d.type(StructureRow::Suppliers, 1, "3");
        QTableWidget* g = d.w->calendarGrid();
        g->item(0, 3)->setText("2024-01-30");
        g->item(1, 2)->setText("2024-01-31");
        d.db.conn().exec("UPDATE kjrl SET bj=1 WHERE year=2024 AND ye<=2");
        d.prompter.clear();
        d.save();
        QCOMPARE(d.prompter.messages.size(), 1);
        QVERIFY(d.prompter.last().contains(QStringLiteral("已结账")));
        QCOMPARE(d.ztinfo("gys_2"), 2);
        QCOMPARE(d.box(StructureRow::Suppliers, 1)->text(), QString("3"));  // still typed, to save later
    }

    void rowsOfUsedDictionariesAreReadOnly() {
        Driver d;
        d.db.conn().exec("INSERT INTO bmzd(bmcode, name) VALUES ('01', 'a')");
        test::settleDictionaries(d.db.conn());
        d.open();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(d.box(StructureRow::Departments, i)->isReadOnly());
            QVERIFY(!d.w->findChild<QWidget*>(QString("UpDown%1").arg(i + 4))->isEnabled());
            QVERIFY(!d.box(StructureRow::Goods, i)->isReadOnly());
            QVERIFY(!d.box(StructureRow::Suppliers, i)->isReadOnly());
        }
        QVERIFY(d.w->findChild<QWidget*>("UpDown_0")->isEnabled());
    }

    // A calendar cell still being edited when Save is clicked (a toolbar click takes no focus) or the
    // window is closed is stored, not dropped without a word.
    void calendarCellBeingEditedIsStored_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("Save clicked") << false;
        QTest::newRow("window closed, Yes") << true;
    }
    void calendarCellBeingEditedIsStored() {
        QFETCH(bool, close);
        Driver d;
        d.open();
        d.w->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(1);
        QTableWidget* g = d.w->calendarGrid();
        const int last = g->rowCount() - 1;
        g->setCurrentCell(last, 3);
        g->editItem(g->item(last, 3));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "2029-12-30");
        if (close) QVERIFY(d.w->close());
        else d.save();
        QVERIFY2(close ? d.prompter.texts() == QStringList{"会计日历已修改，是否保存？"} : d.prompter.messages.isEmpty(),
                 qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.db.conn().scalar("SELECT jsrc FROM kjrl WHERE year=2029 AND ye=12").toString(), QString("2029-12-30"));
    }

    void calendarClosedPeriodsNewYearAndOverlap() {
        Driver d;
        d.db.conn().exec("UPDATE kjrl SET bj=1 WHERE year=2024 AND ye<=3");
        d.open();
        QTableWidget* g = d.w->calendarGrid();
        QCOMPARE(g->rowCount(), 72);
        QCOMPARE(g->item(0, 2)->text(), QString("2024-01-01"));
        // A closed period cannot be edited; an open one can.
        g->setCurrentCell(1, 2);
        QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(g->item(1, 2)->flags() & Qt::ItemIsEditable));
        g->setCurrentCell(5, 2);
        QVERIFY(g->editTriggers() != QAbstractItemView::NoEditTriggers);

        // A following year.
        QTest::mouseClick(d.w->findChild<QPushButton*>("cmdAddYear"), Qt::LeftButton);
        QCOMPARE(g->rowCount(), 84);
        QCOMPARE(g->item(72, 0)->text(), QString("2030"));
        if (qEnvironmentVariableIsSet("TV_SHOTS")) d.w->grab().save(qEnvironmentVariable("TV_SHOTS") + "/calendar.png");
        d.save();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.db.conn().scalar("SELECT count(*) FROM kjrl WHERE year=2030").toInt(), 12);
        QCOMPARE(d.db.conn().scalar("SELECT jsrc FROM kjrl WHERE year=2030 AND ye=12").toString(), QString("2030-12-31"));

        // A period running into the next one is refused and nothing is written.
        g->item(10, 3)->setText("2024-12-05");
        d.save();
        QCOMPARE(d.prompter.messages.size(), 1);
        QVERIFY(d.prompter.last().contains(QStringLiteral("重叠")));
        QCOMPARE(d.db.conn().scalar("SELECT jsrc FROM kjrl WHERE year=2024 AND ye=11").toString(), QString("2024-11-30"));
        g->item(10, 3)->setText("2024-11-30");

        // Closing a period closes the earlier ones after a question; No changes nothing.
        d.prompter.clear();
        g->setCurrentCell(5, 0);
        d.prompter.answers << MsgResult::No;
        QTest::mouseClick(d.w->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        QCOMPARE(d.db.conn().scalar("SELECT count(*) FROM kjrl WHERE bj=1").toInt(), 3);
        QTest::mouseClick(d.w->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Question);
        QCOMPARE(d.db.conn().scalar("SELECT count(*) FROM kjrl WHERE bj=1").toInt(), 6);
        QVERIFY(!(g->item(5, 2)->flags() & Qt::ItemIsEditable));
    }
    // 结账 with no period chosen says to choose one; a click on a row's header chooses that period and
    // 结账 then closes it (and the earlier ones).
    void closingActsOnTheRowChosenByItsHeader() {
        Driver d;
        d.open();
        QTabWidget* tabs = d.w->findChild<QTabWidget*>();
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        QTableWidget* g = d.w->calendarGrid();
        auto* close = d.w->findChild<QPushButton*>("cmdClose");
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"请先选择要结账的会计期间（单击该期间所在的行）。"});
        QCOMPARE(d.db.conn().scalar("SELECT count(*) FROM kjrl WHERE bj=1").toInt(), 0);
        d.prompter.clear();
        QHeaderView* rows = g->verticalHeader();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          QPoint(rows->width() / 2, rows->sectionViewportPosition(4) + rows->sectionSize(4) / 2));
        QCOMPARE(g->currentRow(), 4);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"确认结账：2024年5期及以前各期？"});
        QCOMPARE(d.db.conn().scalar("SELECT count(*) FROM kjrl WHERE bj=1").toInt(), 5);
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settingswindow.moc"
