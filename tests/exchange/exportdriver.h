#pragma once
// Drives 数据导出 as an operator does: presses the window's export key (or Ctrl+E), fills the save dialog
// and reads the file back with an independent reader; and the window's own cells to compare with.
#include "exchange/exporttable.h"
#include "filereader.h"
#include "fixtures/testdb.h"
#include "widgets/exportaction.h"
#include "widgets/exportsource.h"
#include "widgets/recordsetmodel.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace tv::test {

// Answers the save dialog of the next export: the file, its type (0 xlsx, 1 csv) and the encoding (0 UTF-8,
// 1 GB18030), then presses 导出.
inline void answerExportDialog(RecordingPrompter& p, const QString& file, int type = 0, int encoding = 0) {
    p.dialogs[QStringLiteral("Frm_export")] = [file, type, encoding](QDialog& d) {
        auto* dialog = qobject_cast<ExportDialog*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->typeBox()->setCurrentIndex(type);
        dialog->fileBox()->setText(file);
        dialog->encodingBox()->setCurrentIndex(encoding);
        dialog->openBox()->setChecked(false);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CmdOk")), Qt::LeftButton);
        return dialog->result();
    };
}

// Clicks the toolbar button of an action (by objectName) in the window.
inline bool clickToolbarAction(QWidget& window, const QString& key) {
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        for (QAction* a : bar->actions()) {
            if (a->objectName() != key) continue;
            QWidget* button = bar->widgetForAction(a);
            if (!button || !button->isVisible()) return false;
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// What the window's grid shows: the headings and the cells of the visible columns in their order.
struct Shown {
    QStringList headings;
    QList<QStringList> rows;
};

inline Shown shownCells(const QTableView* grid) {
    Shown s;
    const QAbstractItemModel* m = grid->model();
    const auto* rs = qobject_cast<const RecordSetModel*>(m);
    QList<int> cols;
    for (int v = 0; v < grid->horizontalHeader()->count(); ++v) {
        const int c = grid->horizontalHeader()->logicalIndex(v);
        if (!grid->isColumnHidden(c)) cols << c;
    }
    for (int c : cols) s.headings << m->headerData(c, Qt::Horizontal).toString().trimmed();
    const int rows = rs ? rs->totalRows() : m->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c : cols) row << (rs ? rs->cellText(r, c) : m->data(m->index(r, c)).toString());
        s.rows << row;
    }
    return s;
}

// A sheet cell against the text the grid shows: numbers by value, dates and texts as text.
inline bool sameCell(const ReadCell& cell, const QString& shown) {
    if (shown.isEmpty()) return cell.type == QLatin1String("NoneType") || cell.value.isEmpty();
    if (cell.isNumber()) {
        bool ok = false;
        const double v = exchange::shownNumber(shown, &ok);
        return ok && qAbs(cell.number() - v) < 0.005;
    }
    return cell.value == shown;
}

// Compares the sheet's rows from `first` on with the grid rows (and the totals row after them, when given).
inline QString compareRows(const ReadSheet& s, int first, const QList<QStringList>& rows) {
    if (s.rows.size() != first + rows.size())
        return QStringLiteral("%1 rows in the sheet, %2 expected").arg(s.rows.size()).arg(first + rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QList<ReadCell>& got = s.rows[first + r];
        for (int c = 0; c < rows[r].size(); ++c) {
            const ReadCell cell = c < got.size() ? got[c] : ReadCell{QStringLiteral("NoneType"), {}, {}};
            if (!sameCell(cell, rows[r][c]))
                return QStringLiteral("row %1 column %2: sheet %3 '%4', grid '%5'")
                    .arg(r).arg(c).arg(cell.type, cell.value, rows[r][c]);
        }
        if (got.size() > rows[r].size()) return QStringLiteral("row %1 has more cells than the grid").arg(r);
    }
    return {};
}

// The code columns of an exported table: each named by its heading, with the table that names the code
// ("SELECT name FROM spzd WHERE headcode=?"). A code column stands just before the column of the name.
struct CodeColumn {
    QString heading;
    const char* nameOf;
};

// Takes the code columns out of the sheet from the heading row on, so that the rest compares with the grid,
// and checks each code: its heading is where it belongs, every row that names something carries the code of
// what it names (the name in the next column is the code's), and the totals row has none. Empty when right.
inline QString takeCodeColumns(ReadSheet& s, int headingRow, const QList<CodeColumn>& codes, Connection& conn,
                               bool totalsRow) {
    const QList<ReadCell> heading = s.rows.value(headingRow);
    QList<int> at;
    for (const CodeColumn& c : codes) {
        int col = -1;
        for (int i = 0; i < heading.size(); ++i)
            if (heading[i].value == c.heading) col = i;
        if (col < 0) return QStringLiteral("no column %1").arg(c.heading);
        const int last = int(s.rows.size()) - (totalsRow ? 1 : 0);
        for (int r = headingRow + 1; r < last; ++r) {
            const QString code = s.rows[r].value(col).value, name = s.rows[r].value(col + 1).value;
            if (s.rows[r].value(col).type != QLatin1String("str") && !code.isEmpty())
                return QStringLiteral("%1 row %2: the code is no text").arg(c.heading).arg(r);
            if (name.isEmpty()) continue;
            const QString named = conn.scalar(QString::fromUtf8(c.nameOf), {code}).toString();
            if (named != name) return QStringLiteral("%1 row %2: %3 names '%4', the row '%5'").arg(c.heading).arg(r).arg(code, named, name);
        }
        if (totalsRow && !s.rows.last().value(col).value.isEmpty()) return QStringLiteral("%1 in the totals").arg(c.heading);
        at << col;
    }
    std::sort(at.begin(), at.end(), std::greater<int>());
    for (int r = headingRow; r < s.rows.size(); ++r)
        for (int col : at)
            if (col < s.rows[r].size()) s.rows[r].removeAt(col);
    return {};
}

inline const CodeColumn kGoodsCode{QStringLiteral("商品编码"), "SELECT name FROM spzd WHERE headcode=?"};
inline const CodeColumn kDepartmentCode{QStringLiteral("部门编码"), "SELECT name FROM bmzd WHERE bmcode=?"};
inline const CodeColumn kStoreCode{QStringLiteral("仓库编码"), "SELECT name FROM bmzd WHERE bmcode=?"};

}  // namespace tv::test
