#pragma once
// Drives a real voucher window with key presses (offscreen) on a temporary database.
#include "fixtures/testdb.h"
#include "widgets/flatpickdialog.h"
#include "widgets/goodstreedialog.h"
#include "widgets/shortcodedialog.h"
#include "printing/voucherprint.h"
#include "voucher/voucherwindow.h"

#include <QLabel>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace tv::test {

// Today in every window test: 2026-12-13, period 2026/12. The demo data holds vouchers 1..13 of it.
inline QDateTime testNow() { return QDateTime(QDate(2026, 12, 13), QTime(10, 0)); }

class WindowDriver {
public:
    explicit WindowDriver(const VoucherKind& kind, bool demo = true) : db(testNow(), demo) { open(kind); }

    void open(const VoucherKind& kind) {
        w = std::make_unique<VoucherWindow>(db.session(), kind);
        w->resize(900, 600);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    QLineEdit* box(int i) const { return w->findChild<QLineEdit*>(QStringLiteral("Txtspzd_%1").arg(i)); }
    QLineEdit* name(int i) const { return w->findChild<QLineEdit*>(QStringLiteral("txthelp_%1").arg(i)); }
    QLineEdit* editor() const { return w->findChild<QLineEdit*>("txteditRunWay"); }
    QTableWidget* grid() const { return w->findChild<QTableWidget*>("flRunWay"); }
    QLineEdit* total() const { return w->findChild<QLineEdit*>("Text2"); }
    QAction* action(const QString& key) const { return w->findChild<QAction*>(key); }
    // The toolbar button of an action, to be clicked as the operator does.
    QWidget* toolButton(const QString& key) const {
        auto* bar = w->findChild<QToolBar*>("Toolbar1");
        return bar ? bar->widgetForAction(action(key)) : nullptr;
    }
    QToolButton* move(int i) const { return w->findChild<QToolButton*>(QStringLiteral("CmdMove_%1").arg(i)); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    QString cell(int r, int c) const { return w->cell(r, c); }
    QTableView* browse() const { return w->findChild<QTableView*>("Gridhyda"); }
    int browseRows() const { return browse()->model()->rowCount(); }
    QString browseText(int r, int c) const { return browse()->model()->index(r, c).data().toString(); }
    int browseCurrentRow() const { return browse()->currentIndex().row(); }
    // Clicks a row of the browse tab as the operator does (the tab is shown first).
    void clickBrowseRow(int r) {
        w->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(1);
        const QModelIndex idx = browse()->model()->index(r, 1);
        browse()->scrollTo(idx);
        QTest::mouseClick(browse()->viewport(), Qt::LeftButton, {}, browse()->visualRect(idx).center());
    }

    // Types into a widget: Latin text as key presses, other text set at once (keyClicks aborts on it).
    static void type(QLineEdit* target, const QString& text) {
        bool latin = true;
        for (QChar ch : text)
            if (ch.unicode() > 127) latin = false;
        if (latin)
            QTest::keyClicks(target, text);
        else
            target->insert(text);
    }
    static void enter(QWidget* target) { QTest::keyClick(target, Qt::Key_Return); }

    // Types into the header box that has the focus, then Enter.
    bool header(int pos, const QString& text, bool clear = true) {
        if (focus() != box(pos)) return false;
        if (clear) box(pos)->clear();
        type(box(pos), text);
        enter(box(pos));
        return true;
    }
    // The header of a stock-in voucher as the operator enters it: hand number, supplier, department (each
    // typed, then Enter); false when one of the boxes did not have the focus in its turn.
    bool stockInHeader(const QString& hand = QString(), const QString& supplier = QStringLiteral("wd"),
                       const QString& dept = QStringLiteral("0101")) {
        return header(1, hand) && header(2, supplier) && header(3, dept);
    }
    // Types into the open cell editor, then Enter.
    bool cellEnter(const QString& text, bool clear = false) {
        if (!editor()->isVisible() || focus() != editor()) return false;
        if (clear) editor()->clear();
        type(editor(), text);
        enter(editor());
        return true;
    }
    // A whole stock-in line from the goods column: goods, department, (Enter passes the unit the goods filled
    // in) count, price, amount kept, remark. An empty price keeps the looked-up one.
    bool stockInLine(const QString& goods, const QString& dept, const QString& count, const QString& price = {},
                     const QString& remark = {}) {
        return cellEnter(goods) && cellEnter(dept) && cellEnter(count) && cellEnter(price, !price.isEmpty()) &&
               cellEnter({}) && cellEnter(remark);
    }
    // A line of a kind without department columns.
    bool plainLine(const QString& goods, const QString& count, const QString& price = {}) {
        return cellEnter(goods) && cellEnter(count) && cellEnter(price, !price.isEmpty()) && cellEnter({}) &&
               cellEnter({});
    }

    QVariant scalar(const QString& sql, const QVariantList& params = {}) { return db.conn().scalar(sql, params); }
    int count(const QString& sql, const QVariantList& params = {}) { return scalar(sql, params).toInt(); }

    // Dialog answers: choose a row / goods node / list entry and press OK, or press Cancel.
    void answerFlat(const QString& dialog, int row) {
        prompter.dialogs[dialog] = [row](QDialog& d) {
            auto& f = static_cast<FlatPickDialog&>(d);
            if (row < 0) {
                QTest::mouseClick(f.findChild<QPushButton*>("CmdNo"), Qt::LeftButton);
            } else {
                f.grid()->setCurrentIndex(f.grid()->model()->index(row, 0));
                QTest::mouseClick(f.findChild<QPushButton*>("CmdYes"), Qt::LeftButton);
            }
            return f.result();
        };
    }
    void answerGoodsTree(const QString& code) {
        prompter.dialogs["Form_spbmcz"] = [code](QDialog& d) {
            auto& g = static_cast<GoodsTreeDialog&>(d);
            QTreeWidgetItem* n = g.node("cat" + code);
            if (!n) return int(QDialog::Rejected);
            g.tree()->setCurrentItem(n);
            emit g.tree()->itemClicked(n, 0);
            QTest::mouseClick(g.findChild<QPushButton*>("CmdYes"), Qt::LeftButton);
            return g.result();
        };
    }
    void answerShortCode(int row) {
        prompter.dialogs["Form_spjm"] = [row](QDialog& d) {
            auto& s = static_cast<ShortCodeDialog&>(d);
            s.list()->setCurrentRow(row);
            QTest::mouseClick(s.findChild<QPushButton*>("CmdYes"), Qt::LeftButton);
            return s.result();
        };
    }

    TestDb db;
    RecordingPrompter prompter;
    std::unique_ptr<VoucherWindow> w;
};

}  // namespace tv::test
