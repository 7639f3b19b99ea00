#pragma once
#include "core/terms/fieldcheck.h"
#include <QList>
#include <QString>

class QLineEdit;
class QTableWidget;
class QWidget;

namespace tv {

// Type and length check of one entered value (checkField), showing the refusal; false when refused. Types "CHAR", "NUME", "DATE" (case-insensitive); nullFlag "0" = may be empty.
bool check_field(const QString& type, int maxLength, const QString& value, const QString& caption,
                 const QString& nullFlag, QWidget* parent = nullptr);


// Sets the read-only state of the first count boxes.
void lock_controls(const QList<QLineEdit*>& boxes, int count, bool locked);

// The standard error box for an unexpected engine or data error. For a DbError the portable kind
// decides: a constraint or type error is a data error ("数据有误，请重新输入!"); a lock, a read-only
// database, a full disk or a disk error is said in words (storeErrorText); the rest shows the number.
void show_error(int number, const QString& description, QWidget* parent = nullptr);
void show_error(const std::exception& e, QWidget* parent = nullptr);

// Closes up the grid's rows below row r and blanks the last row (row 0 is the heading).
void delete_grid_row(int row, QTableWidget* grid);

// Centres the window on its screen.
void center_form(QWidget* window);

}  // namespace tv
