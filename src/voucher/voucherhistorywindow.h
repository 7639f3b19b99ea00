#pragma once
#include "core/records/voucherhistory.h"
#include "widgets/exportsource.h"
#include "widgets/resultframe.h"

class QComboBox;
class QLineEdit;
class QTableView;

namespace tv {

class RecordSetModel;
namespace report {
class ReportDesign;
}

// 单据修改记录 (Form_djxgjl): the voucher history with filters (date range, operator, kind, number),
// newest first; export and print. The voucher window opens it on one voucher. It changes nothing.
class VoucherHistoryWindow : public ResultFrame, public ExportSource {
    Q_OBJECT
public:
    static const QString kName;     // Form_djxgjl
    static const QString kCaption;  // 单据修改记录

    explicit VoucherHistoryWindow(Session& session, QWidget* parent = nullptr);

    // Shows one voucher's history: the kind and number set, the dates cleared, the period kept aside.
    void showVoucher(const QString& bj, int year, const QString& month, int number);

    // Find: reads the rows the filters pass (a date that is none is refused).
    void reload();
    void printList(int how);
    report::ReportDesign reportDesign() const;
    const RecordSet& rows() const { return m_rows; }
    // The filters in words (export and print).
    QString filterText() const;

    QString exportTitle() const override { return kCaption; }
    QStringList exportFilters() const override { return {filterText()}; }
    ExportView exportView() const override;

    QLineEdit* fromBox() const { return m_from; }
    QLineEdit* toBox() const { return m_to; }
    QComboBox* operatorBox() const { return m_operator; }
    QComboBox* kindBox() const { return m_kind; }
    QLineEdit* numberBox() const { return m_number; }
    QTableView* grid() const { return m_grid; }

protected:
    void find() override { reload(); }
    void print(int how) override { printList(how); }

private:
    QLineEdit* m_from;
    QLineEdit* m_to;
    QComboBox* m_operator;
    QComboBox* m_kind;
    QLineEdit* m_number;
    QTableView* m_grid;
    RecordSetModel* m_model;
    RecordSet m_rows;
    int m_year = 0;  // one voucher's period, set by showVoucher until a filter is changed
    QString m_month;
};

}  // namespace tv
