#pragma once
// Drives a real code dictionary window with mouse clicks and key presses (offscreen).
#include "core/terms/dictionarykind.h"
#include "fixtures/testdb.h"
#include "masterdata/codedictionarywindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace tv::test {

class DictDriver {
public:
    // structure: the session's level lengths for the dictionary ([0] = count), empty = the delivered ones.
    explicit DictDriver(const DictionaryKind& kind, QVector<int> structure = {}, bool demo = false)
        : db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), demo), kind(kind) {
        if (!structure.isEmpty()) {
            QVector<int>& s = kind.structure == StructureRow::Suppliers     ? db.session().gys_struct
                              : kind.structure == StructureRow::Departments ? db.session().ly_struct
                                                                            : db.session().spkm_struct;
            s = structure;
        }
    }

    void open() {
        w = std::make_unique<CodeDictionaryWindow>(db.session(), kind);
        w->resize(820, 520);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    // Closes the window as the operator does (runs the closing step).
    void close() {
        w->close();
        w.reset();
    }

    QLineEdit* box(int i) const { return w->box(i); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void click(const QString& key) {
        QAction* a = w->action(key);
        QVERIFY(a);
        auto* bar = w->findChild<QToolBar*>("Toolbar");
        QWidget* button = bar->widgetForAction(a);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void move(int i) { QTest::mouseClick(w->moveButton(i), Qt::LeftButton); }

    // Types into the focused box (replacing its text) and presses Enter; false when the box is not focused.
    bool enter(int i, const QString& text, bool replace = true) {
        if (focus() != box(i)) {
            qWarning() << "focus is on" << (focus() ? focus()->objectName() : QString("nothing")) << "not Text1_" << i;
            return false;
        }
        if (replace) box(i)->selectAll();
        bool latin = true;
        for (QChar ch : text) latin = latin && ch.unicode() < 128;
        if (text.isEmpty()) {
            if (replace) QTest::keyClick(box(i), Qt::Key_Delete);
        } else if (latin) {
            QTest::keyClicks(box(i), text);
        } else {
            box(i)->insert(text);
        }
        QTest::keyClick(box(i), Qt::Key_Return);
        return true;
    }

    QString focusName() const { return focus() ? focus()->objectName() : QString(); }
    int count(const QString& sql, const QVariantList& p = {}) { return db.conn().scalar(sql, p).toInt(); }
    QString text(const QString& sql, const QVariantList& p = {}) { return db.conn().scalar(sql, p).toString(); }
    // An entry as if stored earlier: levels, leaf flags and use marks of the dictionaries as the windows
    // leave them.
    void insert(const QString& code, const QString& name, const QString& extraCols = {}, const QString& extraVals = {}) {
        db.conn().exec(QString("INSERT INTO %1(%2, name, zzbj%3) VALUES (?, ?, 1%4)")
                           .arg(kind.table, kind.codeColumn, extraCols, extraVals),
                       {code, name});
        settleDictionaries(db.conn());
    }

    TestDb db;
    RecordingPrompter prompter;
    const DictionaryKind& kind;
    std::unique_ptr<CodeDictionaryWindow> w;
};

}  // namespace tv::test
