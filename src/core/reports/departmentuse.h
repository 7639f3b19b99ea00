#pragma once
#include "core/reports/voucherquery.h"
#include "core/terms/message.h"
#include "core/terms/reporttable.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVector>
#include <optional>

namespace tv {

class Connection;

// 部门领用分析: what each using department (营业部门, bmzd.cg 3) took by transfer, per calendar month of
// the voucher date over a span, with the departments and the goods ranked by their share of the whole.
//
// A department's figure is its transfer lines as the voucher summary counts them: what arrived (the +1
// rows) less what it sent away (a return to a store, a hand-on to another department), so that the
// figure of each department and goods item is the summary's of the same span to the cent. Amount by
// default; quantity for one goods item or a category (a code and every goods code under it), where
// quantities of one kind are added. With 全部 the lines are read without their headers, as the stock
// balance reads them, so that a line left without its header (a fault 账务检查 reports) counts here and not
// in the summary.
class DepartmentUse {
public:
    enum class Measure { Amount, Quantity };

    struct Filter {
        QString dateFrom, dateTo;  // both required
        VoucherQuery::Posting posting = VoucherQuery::Posting::All;
        QString goods;  // a goods item or a category (its code's prefix); empty: every goods item
        Measure measure = Measure::Amount;
    };
    // The fields a refusal names (Refusal::field).
    enum Field : int { DateFrom, DateTo, Goods, MeasureField };
    // The longest span shown: three years of monthly bars.
    static constexpr int kMaxMonths = 36;

    // Dates that are none or missing, a span backwards or longer than kMaxMonths, a goods code the
    // dictionary does not hold, quantities without a goods item or category.
    static std::optional<Refusal> check(Connection& conn, const Filter& filter);

    // One department or goods item: its figure per month, its total, its share of the whole (0..1) and
    // its place in the ranking (1 = the largest).
    struct Series {
        QString code, name;
        QVector<double> months;
        double total = 0;
        double share = 0;
        int rank = 0;
    };
    struct Result {
        QVector<QDate> months;  // the first day of each calendar month of the span
        QList<Series> departments;  // by total, largest first (code order among equal totals)
        QList<Series> goods;
        QVector<double> monthTotals;
        double total = 0;
        Measure measure = Measure::Amount;
        bool any() const { return !departments.isEmpty(); }
    };
    // The filter must have passed check().
    static Result compute(Connection& conn, const Filter& filter);

    // The filters in words: the span, the posting state, the goods item or category, the measure.
    static QStringList words(Connection& conn, const Filter& filter);
    // The figures as a table: title 部门领用分析, one row per department and then per goods item (分类
    // 部门 / 商品) with the code, the name, a column per month (yyyy-MM), 合计, 占比(%) and 名次; the
    // totals row adds the departments.
    static ReportTable table(const Result& result, const QStringList& filterWords);
    // The label of a month's column and bar ("2026-12").
    static QString monthLabel(const QDate& month);
    // "金额" or "数量".
    static QString measureName(Measure measure);
};

}  // namespace tv
