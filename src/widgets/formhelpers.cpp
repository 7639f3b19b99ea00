/*
 * Helpers shared by the forms: a field check that shows its refusal, read-only switching of line
 * edits, the error boxes, closing up a table's rows, and centring a window. The exception form of
 * show_error sorts a DbError into a data error, a worded store message or a numbered error, and
 * the data and numbered cases end in the number-and-text form. None of the functions keeps state
 * between calls.
 */
#include "widgets/formhelpers.h"

#include "core/terms/fieldcheck.h"
#include "core/session/storeerror.h"
#include "widgets/prompter.h"
#include "store/dberror.h"

#include <QDate>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>

namespace tv {

bool check_field(const QString& type, int maxLength, const QString& value, const QString& caption,
                 const QString& nullFlag, QWidget* parent) {
    const std::optional<Refusal> r = checkField(type, maxLength, value, caption, nullFlag);
    if (!r) return true;
    // A refusal whose text is empty still returns false, but no box is shown for it.
    if (!r->text.isEmpty()) showRefusal(*r, parent);
    return false;
}

void lock_controls(const QList<QLineEdit*>& boxes, int count, bool locked) {
    // Stops at whichever ends first, count or the list, so a count larger than the list never
    // indexes past it.
    for (int i = 0; i < count && i < boxes.size(); ++i) boxes[i]->setReadOnly(locked);
}

void show_error(int number, const QString& description, QWidget* parent) {
    // The engine's unspecified-error code asks for the input again.
    const QString text = number == kDataErrorNumber
                             ? QStringLiteral("数据有误，请重新输入!") + QString::number(number) + description
                             : QStringLiteral("错误号 ") + QString::number(number) + description +
                                   QStringLiteral("，退出");
    msgBox(text, MsgIcon::Critical, MsgButtons::Ok, parent);
}

void show_error(const std::exception& e, QWidget* parent) {
    // The pointer cast gives null for any other std::exception, which is then shown as error -1
    // with its what() text.
    if (auto* db = dynamic_cast<const DbError*>(&e)) {
        // Data the store refused asks for the input again; a lock, a read-only file or a full disk is
        // said in words, with the assurance that nothing was saved; the rest keeps the engine's number.
        if (isDataError(*db)) return show_error(kDataErrorNumber, db->message(), parent);
        const QString text = storeErrorText(*db);
        // An empty text means the store has no worded message for this kind, so the engine's
        // number is shown instead.
        if (!text.isEmpty()) {
            msgBox(text, MsgIcon::Exclamation, MsgButtons::Ok, parent);
            return;
        }
        show_error(db->code(), db->message(), parent);
    } else
        show_error(-1, QString::fromUtf8(e.what()), parent);
}

void delete_grid_row(int row, QTableWidget* grid) {
    const int rows = grid->rowCount();
    const int cols = grid->columnCount();
    if (row < 0 || row >= rows) return;
    auto text = [&](int r, int c) {
        const QTableWidgetItem* it = grid->item(r, c);
        return it ? it->text() : QString();
    };
    auto setText = [&](int r, int c, const QString& s) {
        QTableWidgetItem* it = grid->item(r, c);
        if (!it) {
            it = new QTableWidgetItem;
            grid->setItem(r, c, it);
        }
        it->setText(s);
    };
    // Each row takes the text of the row below it. For example, with 5 rows and row 1 deleted,
    // rows 2, 3 and 4 move up into 1, 2 and 3 and row 4 is blanked. The row count never changes,
    // and empty cells are created as items when they are written.
    for (int i = row; i <= rows - 2; ++i)
        for (int j = 0; j < cols; ++j) setText(i, j, text(i + 1, j));
    for (int j = 0; j < cols; ++j) setText(rows - 1, j, QString());
}

void center_form(QWidget* window) {
    // A window not yet on a screen falls back to the primary screen; with no screen at all the
    // position is left alone.
    QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect a = s->availableGeometry();
    // Integer halves of the spare room: on an available area of 1920x1080 at 0,0, a 420x320 window
    // goes to (750, 380).
    window->move(a.x() + (a.width() - window->width()) / 2, a.y() + (a.height() - window->height()) / 2);
}

}  // namespace tv
