#pragma once
#include "core/reports/goodsmovement.h"
#include "widgets/exportsource.h"
#include "widgets/resultframe.h"

class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tv {

class RecordSetModel;

// 商品收发走势 Form_spsfzs: a goods item (typed as a code, barcode, short code or name, or chosen from the
// goods tree), a store or every store, the span (the first of last month to today when opened), 按日/按月
// and 包括未记账; Find computes GoodsMovement and shows its chart over the figures. Choosing a day or month
// (a click in the chart, or a row of the figures) lists the vouchers that moved the item then; a double
// click (or Enter) on one opens it in its voucher window. Print and preview the chart and the figures,
// 数据导出 (Ctrl+E) the figures, 保存图片 the chart as PNG.
class GoodsMovementWindow : public ResultFrame, public ExportSource {
    Q_OBJECT
public:
    static const QString kCaption;  // "商品收发走势"
    static const QString kName;     // "Form_spsfzs"

    explicit GoodsMovementWindow(Session& session, QWidget* parent = nullptr);

    // Toolbar "Find": finds the goods item typed, checks the filters and computes again.
    void compute();
    // Shows the vouchers of point `point` (-1: none) and selects its row of the figures.
    void selectPoint(int point);
    // Opens the voucher in row `row` of the list; false when it was not shown.
    bool openVoucher(int row);
    // 保存图片: asks for a .png file and writes the chart into it.
    void savePicture();

    const GoodsMovement::Result& result() const { return m_result; }
    const ReportTable& table() const { return m_table; }
    const QList<GoodsMovement::Voucher>& vouchers() const { return m_vouchers; }
    int selectedPoint() const { return m_point; }

    QLineEdit* goodsBox() const { return m_goods; }
    QPushButton* goodsButton() const { return m_goodsPick; }
    QLabel* goodsNameLabel() const { return m_goodsName; }
    QComboBox* storeBox() const { return m_store; }
    QLineEdit* dateBox(int i) const { return m_dates[i]; }
    QComboBox* stepBox() const { return m_step; }
    QCheckBox* unpostedBox() const { return m_unposted; }
    QPushButton* pictureButton() const { return m_picture; }
    QChartView* chartView() const { return m_chart; }
    QTableView* grid() const { return m_grid; }
    QTableView* voucherGrid() const { return m_voucherGrid; }
    QLabel* voucherLabel() const { return m_voucherLabel; }

    QString exportTitle() const override { return kCaption; }
    std::optional<ReportTable> exportReport() const override { return m_table; }

protected:
    void find() override { compute(); }
    void print(int how) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The goods code the goods box means (a barcode, code, short code or name; several offered in the
    // short-code list); a null text when none matches (told) or none was chosen.
    QString goodsCodeOf(const QString& typed);
    void pickGoodsFromTree();
    GoodsMovement::Filter filter() const;

    QLineEdit* m_goods;
    QPushButton* m_goodsPick;
    QLabel* m_goodsName;
    QComboBox* m_store;
    QLineEdit* m_dates[2];
    QComboBox* m_step;
    QCheckBox* m_unposted;
    QPushButton* m_picture;
    QChartView* m_chart;
    QTableView* m_grid;
    RecordSetModel* m_model;
    QLabel* m_voucherLabel;
    QTableView* m_voucherGrid;
    RecordSetModel* m_voucherModel;
    GoodsMovement::Filter m_filter;  // of the result shown
    GoodsMovement::Result m_result;
    ReportTable m_table;
    QList<GoodsMovement::Voucher> m_vouchers;
    int m_point = -1;
};

}  // namespace tv
