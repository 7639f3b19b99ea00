/*
 * Builds the landscape report design for the voucher query list in one of its kinds: stock-in,
 * loss or transfer. The kind sets the title, the caption and field of column A, and whether column
 * B shows. A table of column specs then lays out page-header captions, detail fields and, for
 * count and amount, footer sums side by side across the body.
 */
#include "printing/queryprint.h"

namespace tv {

using Kind = VoucherQuery::Kind;

report::ReportDesign queryReportDesign(Kind kind) {
    report::ReportDesign d;
    d.setLandscape(true);
    d.margins = QMargins(900, 900, 900, 900);
    const int width = d.bodyWidth();
    QString caption_a = QStringLiteral("部    门"), field_a = QStringLiteral("bmzd.name");
    // Column B reads bmzd.name, except that stock-in points it at bmzd_1.name.
    QString caption_b, field_b = QStringLiteral("bmzd.name");
    switch (kind) {
    case Kind::StockIn:
        d.title = QStringLiteral("入库单");
        caption_a = QStringLiteral("供应商");
        field_a = QStringLiteral("wlzd.name");
        caption_b = QStringLiteral("部  门");
        field_b = QStringLiteral("bmzd_1.name");
        break;
    case Kind::Loss: d.title = QStringLiteral("报 损 单"); break;
    case Kind::Transfer: d.title = QStringLiteral("调 拔 单"); break;
    }
    const bool showB = kind == Kind::StockIn;
    // This is the caption that column B keeps while it is hidden.
    const QString hiddenB = kind == Kind::Loss ? QStringLiteral("仓  库") : QStringLiteral("调入部门");
    struct Col {
        const char* name;
        QString caption;
        QString field;
        int w;
        Qt::Alignment align;
        QString format;
        bool visible;
    };
    const auto left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
    // Widths are in twips. Amount's 0 means it takes whatever the body width leaves after the
    // other columns' 13000 twips.
    const QList<Col> cols{
        {"Rc", QStringLiteral("日  期"), QStringLiteral("rc"), 1300, left, {}, true},
        {"DjId", QStringLiteral("单据号"), QStringLiteral("dj_id"), 900, Qt::AlignCenter, {}, true},
        {"VoucherN", QStringLiteral("手工号"), QStringLiteral("voucher_N"), 1100, Qt::AlignCenter, {}, true},
        {"Goods", QStringLiteral("商品名称"), QStringLiteral("spzd.name"), 2900, left, {}, true},
        {"A", caption_a, field_a, 2300, Qt::AlignCenter, {}, true},
        {"B", showB ? caption_b : hiddenB, field_b, 1900, Qt::AlignCenter, {}, showB},
        {"Count", QStringLiteral("数   量"), QStringLiteral("count"), 1300, right, QStringLiteral("0.00"), true},
        {"Price", QStringLiteral("单  价"), QStringLiteral("price"), 1300, right, QStringLiteral("0.00"), true},
        {"Amount", QStringLiteral("金  额"), QStringLiteral("amount"), 0, right, QStringLiteral("0.00"), true},
    };
    report::ReportSection& ph = d.pageHeader();
    ph.height = 1300;
    ph.addLabel(QStringLiteral("lblTitle"), d.title, 0, 0, width, 560, Qt::AlignCenter).setPointSize(18).setBold();
    ph.addLine(QStringLiteral("headTop"), 0, 800, width, 800);
    ph.addLine(QStringLiteral("headRule"), 0, 1250, width, 1250);
    report::ReportSection& dt = d.detail();
    dt.height = 330;
    dt.addLine(QStringLiteral("rowRule"), 0, 330, width, 330);
    report::ReportSection& rf = d.reportFooter();
    rf.height = 400;
    // The stock-in total is the net: a return listed as a positive line subtracts.
    rf.addLabel(QStringLiteral("lblTotal"),
                kind == Kind::StockIn ? QStringLiteral("合计(减退货)") : QStringLiteral("合   计"), 0, 0, 2200, 380,
                left)
        .setBold();
    rf.addLine(QStringLiteral("totalRule"), 0, 390, width, 390);
    int x = 0;
    for (const Col& c : cols) {
        const int w = c.w > 0 ? c.w : width - x;
        // Captions are named lbl plus the column name, fields txt and sums sum, so column B's
        // controls exist in every kind and are only hidden.
        ph.addLabel(QStringLiteral("lbl") + QString::fromLatin1(c.name), c.caption, x, 850, w, 380, Qt::AlignCenter)
            .setBold()
            .setVisible(c.visible);
        // Fields sit 40 twips inside each column edge.
        dt.addField(QStringLiteral("txt") + QString::fromLatin1(c.name), c.field, x + 40, 0, w - 80, 330, c.format,
                    c.align)
            .setVisible(c.visible);
        if (QLatin1String(c.name) == QLatin1String("Count") || QLatin1String(c.name) == QLatin1String("Amount"))
            rf.addSum(QStringLiteral("sum") + QString::fromLatin1(c.name),
                      QLatin1String(c.name) == QLatin1String("Count") ? QStringLiteral("total_count")
                                                                      : QStringLiteral("total_amount"),
                      x + 40, 0, w - 80, 380, QStringLiteral("0.00"), right);
        // x also advances past hidden columns, so later columns keep the same place in every kind.
        x += w;
    }
    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, width, 360);
    return d;
}

}  // namespace tv
