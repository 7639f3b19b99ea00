#pragma once
#include "core/terms/message.h"
#include "core/terms/reporttable.h"
#include "store/recordset.h"

#include <QDate>
#include <QString>
#include <array>
#include <optional>

namespace tv {

class Connection;

// Department stock balance: per goods item of one department, the opening at the start of the accounting
// period that holds the balance date, what was received and written off from that start up to the date,
// and the closing figures.
//
// The figures are the stock's as StockOnHand defines them; closing = opening + received - written off,
// quantities and amounts alike.
class StockBalance {
public:
    // Column names of the scratch rows and of the result, in this order after the goods columns.
    static const std::array<QString, 8>& figureColumns();  // 上期数量, 上期金额, 入库数量, ... 结存金额

    struct Result {
        QDate periodStart;
        // headcode, name, spdw, then the eight figures as numbers; ordered by goods code. Goods items
        // whose closing amount rounds to 0.00 are left out unless includeZero; a code missing from the
        // goods dictionary is listed with an empty (null) name and unit.
        RecordSet rows;
        // Sums of the eight figures over every goods item of the department (also the hidden ones):
        // opening qty, opening amount, received qty, received amount, written-off qty, amount,
        // closing qty, closing amount.
        std::array<double, 8> totals{};
        // False when the department has nothing at all: no opening balance and no line up to the date.
        bool any = false;
    };

    // The whole computation: three reads of one state of the database, grouped per goods item in the
    // program. No scratch table: nothing a failed run leaves anywhere can count.
    static Result compute(Connection& conn, const QString& department, const QDate& date, bool includeUnposted,
                          bool includeZero);

    // The department typed into the combo: the first of `departments` (columns name, bmcode) whose code or
    // name equals the text; -1 when none.
    static int findDepartment(const RecordSet& departments, const QString& text);
    // The departments offered: final-level departments of categories 2, 3 and 4, by code.
    static RecordSet departments(Connection& conn);

    // What the window's filters and `--export stock-balance` ask for, as typed.
    struct Filter {
        QString department;  // a department's code or name
        QString date;        // the balance date
        bool includeUnposted = false;
        bool includeZero = false;
    };
    // The fields a refusal of report() names.
    enum Field : int { Department, Date };
    // The balance a filter asks for, ready to show: the department found, the computation and its table.
    struct Report {
        std::optional<Refusal> refusal;  // a wrong department or date, or a department with nothing
        QString departmentCode, departmentName;
        Result result;
        ReportTable table;
    };
    // departments: those offered (departments()).
    static Report report(Connection& conn, const RecordSet& departments, const Filter& filter);
    // The table of a computation: title 结存账, the filters in words, the goods code (a file's only), the
    // goods name and the eight figures under the words the grid's two heading rows make, the totals.
    // Without a computation (result.any false) the columns alone.
    static ReportTable table(const Result& result, const QString& departmentName, const Filter& filter);

    static QString kNoBusiness();       // "本月无业务发生！"
    static QString kWrongDepartment();  // "仓库错误，请重新输入！"
};

}  // namespace tv
