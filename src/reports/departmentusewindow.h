#pragma once
#include "core/reports/departmentuse.h"
#include "widgets/exportsource.h"
#include "widgets/resultframe.h"

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tv {

class RecordSetModel;

// 部门领用分析 Form_bmlyfx: the span (this year to today when opened), the posting state, a goods item or
// category and 金额/数量; Find computes DepartmentUse and shows its stacked bars over the ranked figures.
// Print and preview the chart and the figures, 数据导出 (Ctrl+E) the figures, 保存图片 the chart as PNG.
class DepartmentUseWindow : public ResultFrame, public ExportSource {
    Q_OBJECT
public:
    static const QString kCaption;  // "部门领用分析"
    static const QString kName;     // "Form_bmlyfx"

    explicit DepartmentUseWindow(Session& session, QWidget* parent = nullptr);

    // Toolbar "Find": checks the filters and computes again.
    void compute();
    // 保存图片: asks for a .png file and writes the chart into it.
    void savePicture();

    const DepartmentUse::Result& result() const { return m_result; }
    const ReportTable& table() const { return m_table; }

    QLineEdit* dateBox(int i) const { return m_dates[i]; }
    QComboBox* postingBox() const { return m_posting; }
    QLineEdit* goodsBox() const { return m_goods; }
    QComboBox* measureBox() const { return m_measure; }
    QPushButton* pictureButton() const { return m_picture; }
    QChartView* chartView() const { return m_chart; }
    QTableView* grid() const { return m_grid; }
    QLabel* totalLabel() const { return m_total; }

    QString exportTitle() const override { return kCaption; }
    std::optional<ReportTable> exportReport() const override { return m_table; }

protected:
    void find() override { compute(); }
    void print(int how) override;

private:
    DepartmentUse::Filter filter() const;

    QLineEdit* m_dates[2];
    QComboBox* m_posting;
    QLineEdit* m_goods;
    QLabel* m_goodsName;
    QComboBox* m_measure;
    QPushButton* m_picture;
    QChartView* m_chart;
    QTableView* m_grid;
    RecordSetModel* m_model;
    QLabel* m_total;
    DepartmentUse::Result m_result;
    ReportTable m_table;
};

}  // namespace tv
