#pragma once
// A logged-in main window on a temporary database, with the window table registered, for driving the
// administration windows as an operator does.
#include "fixtures/testdb.h"
#include "core/admin/operatorlogin.h"
#include "store/rights.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QtTest>
#include <memory>

namespace tv::test {

struct AdminFixture {
    explicit AdminFixture(const QDateTime& now = QDateTime(QDate(2026, 12, 13), QTime(10, 0)), bool demo = false)
        : db(now, demo), main(db.session()) {
        registerWindows(main);
        main.resize(1100, 760);
        main.show();
        main.applyRights(allRightsList());
        QApplication::setActiveWindow(&main);
    }
    static QStringList allRightsList();

    // Chooses the menu item; returns the window it opened (nullptr when none).
    QWidget* open(const QString& action) {
        main.action(action)->trigger();
        const QString name = MainWindow::windowOfAction(action);
        QMdiSubWindow* sub = main.findWindow(name);
        if (!sub) return nullptr;
        QApplication::setActiveWindow(&main);
        return sub->widget();
    }
    bool isOpen(const QString& name) const { return main.findWindow(name) != nullptr; }

    // True when the operator could log in with the typed password.
    bool canLogIn(const QString& name, const QString& typed) {
        return OperatorLogin::passwordMatches(OperatorLogin::operators(db.conn()), name, typed);
    }
    int count(const QString& sql, const QVariantList& params = {}) {
        return db.conn().scalar(sql, params).toInt();
    }

    TestDb db;
    RecordingPrompter prompter;
    MainWindow main;
};

inline QStringList AdminFixture::allRightsList() {
    QStringList r;
    for (const QString& s : allRights()) r << s;
    return r;
}

// Latin text typed key by key; other text inserted at once.
inline void typeText(QLineEdit* box, const QString& text) {
    bool latin = true;
    for (QChar ch : text)
        if (ch.unicode() > 127) latin = false;
    if (latin)
        QTest::keyClicks(box, text);
    else
        box->insert(text);
}

}  // namespace tv::test
