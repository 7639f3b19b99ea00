/*
 * Turns a stock count sheet into a print. columnsOf picks the columns from the sheet's state and
 * the book flag, and stocktakeRows fills a record set with one text per column for each line.
 * stocktakeDesign lays out a header, a ruled detail row and a footer over those same columns. Both
 * public functions call columnsOf, so the row field names and the design's fields match when both
 * get the same sheet and flag. A count in progress prints portrait with empty boxes to write in. A
 * completed count prints landscape with differences, their total, the vouchers made and who did
 * the work.
 */
#include "printing/stocktakeprint.h"

#include "core/terms/numberformat.h"

#include <cmath>

namespace tv {

namespace {

// Rounds to four decimals and prints up to 15 significant digits, which drops trailing zeros:
// 2.50004 gives "2.5". A result that rounds to zero, such as −0.00001 rounding to −0.0, is
// replaced by 0.0 so no "-0" is printed.
QString quantityText(double v) {
    const double r = std::round(v * 10000.0) / 10000.0;
    return QString::number(r == 0 ? 0.0 : r, 'g', 15);
}

// Rounds the same way to cents and always shows two decimals: 3.456 gives "3.46", and −0.004 gives
// "0.00" rather than a negative zero.
QString moneyText(double v) {
    const double r = std::round(v * 100.0) / 100.0;
    return QString::number(r == 0 ? 0.0 : r, 'f', 2);
}

// One printed column: its record field, its heading, its share of the body width, and whether it
// is right-aligned as a number.
struct Col {
    QString field, heading;
    int weight;
    bool number;
};

QList<Col> columnsOf(const Stocktake::Sheet& sheet, bool withBook) {
    const bool done = sheet.header.state == Stocktake::State::Completed;
    QList<Col> c{{QStringLiteral("xh"), QStringLiteral("序号"), 2, true},
                 {QStringLiteral("headcode"), QStringLiteral("商品编码"), 4, false},
                 {QStringLiteral("name"), QStringLiteral("商品名称"), 7, false},
                 {QStringLiteral("spec"), QStringLiteral("规格"), 3, false},
                 {QStringLiteral("unit"), QStringLiteral("单位"), 2, false}};
    // The book quantity shows when it is asked for or when the count is completed; otherwise the
    // sheet is a blind count.
    if (withBook || done) c << Col{QStringLiteral("book"), QStringLiteral("账面数量"), 3, true};
    // Weights sum to 26 for an open blind sheet, 29 with book, and 36 when completed. The
    // completed layout always ends with amount, and the footer of stocktakeDesign relies on that.
    if (done)
        c << Col{QStringLiteral("moved"), QStringLiteral("期间变动"), 3, true}
          << Col{QStringLiteral("counted"), QStringLiteral("实盘数量"), 3, true}
          << Col{QStringLiteral("diff"), QStringLiteral("差异数量"), 3, true}
          << Col{QStringLiteral("price"), QStringLiteral("单价"), 3, true}
          << Col{QStringLiteral("amount"), QStringLiteral("差异金额"), 3, true};
    else
        c << Col{QStringLiteral("counted"), QStringLiteral("实盘数量"), 4, true}
          << Col{QStringLiteral("remark"), QStringLiteral("备注"), 4, false};
    return c;
}

}  // namespace

RecordSet stocktakeRows(const Stocktake::Sheet& sheet, bool withBook) {
    const QList<Col> cols = columnsOf(sheet, withBook);
    QStringList names;
    for (const Col& c : cols) names << c.field;
    QVector<QVector<QVariant>> rows;
    int n = 0;
    for (const Stocktake::Line& l : sheet.lines) {
        QVector<QVariant> row;
        for (const Col& c : cols) {
            const QString& f = c.field;
            // The serial number counts printed lines from 1 in sheet order.
            if (f == QLatin1String("xh")) row << QString::number(++n);
            else if (f == QLatin1String("headcode")) row << l.headcode;
            else if (f == QLatin1String("name")) row << l.name;
            else if (f == QLatin1String("spec")) row << l.spec;
            else if (f == QLatin1String("unit")) row << l.unit;
            else if (f == QLatin1String("book")) row << quantityText(l.bookCount);
            else if (f == QLatin1String("moved")) row << quantityText(l.moved);
            // A count sheet leaves its box empty to write in; a completed count shows what was counted.
            else if (f == QLatin1String("counted"))
                row << (l.counted && sheet.header.state == Stocktake::State::Completed ? quantityText(*l.counted) : QString());
            else if (f == QLatin1String("diff")) row << (l.diff ? quantityText(*l.diff) : QStringLiteral("未盘"));
            else if (f == QLatin1String("price")) row << moneyText(l.price);
            else if (f == QLatin1String("amount")) row << (l.diff ? moneyText(l.diffAmount) : QString());
            else row << QString();
        }
        // Each row holds one value per column in columnsOf order, so it lines up with names.
        // Remark, and any field without a case, stays an empty string.
        rows << row;
    }
    return RecordSet(names, rows);
}

report::ReportDesign stocktakeDesign(const Stocktake::Sheet& sheet, bool withBook) {
    constexpr int kRow = 400;  // room to write a figure by hand
    constexpr int kPad = 60;
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const Stocktake::Header& h = sheet.header;
    const bool done = h.state == Stocktake::State::Completed;
    const QList<Col> cols = columnsOf(sheet, withBook);

    report::ReportDesign d;
    d.title = done ? QStringLiteral("盘点单") : QStringLiteral("盘点表");
    // Landscape only for a completed count, which has eleven columns against seven or eight for an
    // open one.
    d.setLandscape(done);
    d.margins = QMargins(900, 900, 900, 900);
    const int width = d.bodyWidth();
    int weights = 0;
    for (const Col& c : cols) weights += c.weight;
    QList<int> x{0};
    // Each edge adds its own truncated share, so the edges can fall a few twips short of the body.
    // The last edge is then pinned to width, and the rightmost column absorbs the remainder. With
    // width 10000 and weights 26, the first column ends at 10000 × 2 / 26 = 769.
    for (const Col& c : cols) x << x.last() + width * c.weight / qMax(1, weights);
    x.last() = width;

    report::ReportSection& ph = d.pageHeader();
    const QString title = done ? QStringLiteral("盘 点 单") : QStringLiteral("盘 点 表");
    ph.addLabel(QStringLiteral("lblTitle"), title, 0, 0, width, 560, Qt::AlignCenter).setPointSize(18).setBold();
    // The second line names the category or, when none is set, the all-categories text. The
    // blind-count note appears only on an open sheet printed without book quantities.
    const QStringList lines{
        QStringLiteral("盘点单号：%1        仓库：%2 %3        盘点日期：%4")
            .arg(QString::number(h.number), h.store, h.storeName, h.date.toString(QStringLiteral("yyyy-MM-dd"))),
        QStringLiteral("商品类别：%1        状态：%2        %3")
            .arg(h.category.isEmpty() ? QStringLiteral("全部") : h.category + QLatin1Char(' ') + h.categoryName,
                 Stocktake::stateName(h.state),
                 done || withBook ? QString() : QStringLiteral("（盲盘：不列账面数量）"))};
    for (int i = 0; i < lines.size(); ++i)
        ph.addLabel(QStringLiteral("lblLine%1").arg(i), lines[i], 0, 640 + i * 360, width, 320, left);
    // With two info lines the heading row starts at 640 + 2 × 360 + 60 = 1420, and the header is
    // 1420 + 400 + 40 = 1860 high.
    const int top = 640 + int(lines.size()) * 360 + 60;
    ph.height = top + kRow + 40;
    ph.addBox(QStringLiteral("headBox"), 0, top, width, kRow);
    for (int i = 0; i < cols.size(); ++i) {
        // The first column needs no rule because the box draws its left edge; the detail row skips
        // it the same way.
        if (i > 0) ph.addLine(QStringLiteral("headRule%1").arg(i), x[i], top, x[i], top + kRow);
        ph.addLabel(QStringLiteral("lbl%1").arg(cols[i].field), cols[i].heading, x[i], top, x[i + 1] - x[i], kRow,
                    Qt::AlignCenter)
            .setBold();
    }

    // Every row a ruled box, each column its own cell to write in.
    report::ReportSection& dt = d.detail();
    dt.height = kRow;
    dt.addBox(QStringLiteral("rowBox"), 0, 0, width, kRow);
    for (int i = 0; i < cols.size(); ++i) {
        if (i > 0) dt.addLine(QStringLiteral("rowRule%1").arg(i), x[i], 0, x[i], kRow);
        // Each field reads the record column of its own name, inset kPad from both rules, with no
        // format because the rows already hold finished texts.
        dt.addField(QStringLiteral("txt%1").arg(cols[i].field), cols[i].field, x[i] + kPad, 0,
                    x[i + 1] - x[i] - 2 * kPad, kRow, QString(), cols[i].number ? right : left);
    }

    report::ReportSection& rf = d.reportFooter();
    int y = 120;
    if (done) {
        // at is the amount column. The caption spans the two columns before it (difference and
        // price), ending kPad short, and the total sits inside the amount column.
        const int at = int(cols.size()) - 1;
        rf.addLabel(QStringLiteral("lblTotal"), QStringLiteral("合计差异金额"), x[at - 2], y, x[at] - x[at - 2] - kPad, 360,
                    right);
        rf.addLabel(QStringLiteral("txtTotal"), moneyText(sheet.totalDiffAmount()), x[at] + kPad, y,
                    x[at + 1] - x[at] - 2 * kPad, 360, right)
            .setBold();
        y += 480;
        QStringList made;
        // Lists the loss and gain vouchers the completed count produced; when there are neither, a
        // fixed text says there was no difference.
        if (h.loss) made << QStringLiteral("报损单 %1年%2期 %3 号").arg(h.loss->year).arg(h.loss->month).arg(h.loss->dj_id);
        if (h.gain) made << QStringLiteral("盘盈单 %1年%2期 %3 号").arg(h.gain->year).arg(h.gain->month).arg(h.gain->dj_id);
        rf.addLabel(QStringLiteral("lblVouchers"),
                    QStringLiteral("生成单据：%1").arg(made.isEmpty() ? QStringLiteral("无（没有差异）") : made.join(QStringLiteral("、"))),
                    0, y, width, 360, left);
        y += 420;
    }
    // An open sheet leaves blank rules for the counter and the checker to sign. left(16) keeps
    // only the first 16 characters of each timestamp text.
    const QString signatures =
        done ? QStringLiteral("盘点人：%1        开始：%2        完成：%3  %4")
                   .arg(h.counter, h.startedBy, h.completedBy, h.completedAt.left(16))
             : QStringLiteral("盘点人：____________        复核：____________        开始：%1  %2")
                   .arg(h.startedBy, h.startedAt.left(16));
    rf.addLabel(QStringLiteral("lblSignatures"), signatures, 0, y, width, 360, left);
    // For a completed count, y runs 120, 600, 1020, so the footer is 1420 high; for an open sheet
    // it is 520.
    rf.height = y + 400;

    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, width, 360);
    return d;
}

}  // namespace tv
