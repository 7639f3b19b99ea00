#pragma once
#include "core/reports/voucherquery.h"
#include "reports/queryresultwindow.h"
#include "reports/summaryresultwindow.h"
#include "widgets/childwindow.h"
#include "widgets/recordsetmodel.h"

#include <QPointer>
#include <array>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QVBoxLayout;

namespace tv {

class RecordSetModel;

// A data list of names over a record set of (code, name) rows; the code of the picked name is kept apart.
struct NameList {
    QComboBox* box = nullptr;
    QLineEdit* holder = nullptr;  // never visible: the code
    RecordSet rows;               // code in column 0, name in column 1
    bool clearBeforePick = false;
};

// The voucher query Form_djcs ("单据查询"): filters, kind switch, and the query that opens or refreshes the
// result window Form_csjg. The same dialog with fewer filters is the voucher summary Form_djhz ("单据汇总"),
// whose result window is Form_hzjg.
class VoucherQueryWindow : public ChildWindow {
    Q_OBJECT
public:
    enum class Mode { Query, Summary };
    static const QString kCaption;         // "单据查询"
    static const QString kSummaryCaption;  // "单据汇总"

    explicit VoucherQueryWindow(Session& session, Mode mode = Mode::Query, QWidget* parent = nullptr);
    Mode mode() const { return m_mode; }

    // The filters as the fields hold them.
    VoucherQuery::Filter filter() const;
    VoucherQuery::Kind cslx() const { return m_cslx; }
    // CmdYes: checks the filters, queries (or summarises), shows the result window. False when refused or failed.
    bool sql_cs();
    QueryResultWindow* resultWindow() const { return m_result; }
    SummaryResultWindow* summaryWindow() const { return m_summary; }
    QLabel* listLabel(int index) const;  // the caption beside DataComb(index)

    QLineEdit* field(const QString& name) const;
    QComboBox* list(int index) const;  // DataComb(index)
    QRadioButton* kindOption(int index) const { return m_kinds[size_t(index)]; }
    QRadioButton* postingOption(int index) const { return m_posting[size_t(index)]; }
    QPushButton* queryButton() const { return m_cmdYes; }

protected:
    // Enter anywhere in the dialog queries, Esc closes it: a child window has no default or cancel button
    // of its own.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildBoxes();
    void buildNameLists();
    void buildButtons();
    QGridLayout* layOutForm();
    QVBoxLayout* buttonColumn();
    void orderTabs();
    void labeBmSs();
    void kindChanged();
    void pick(NameList& l);
    void leave(NameList& l);
    void wire(NameList& l);
    void djhz(const VoucherQuery::Filter& f);
    QString goodsCodeOf(const QString& typed);

    std::array<NameList, 6> m_lists;  // by DataComb index; 2 is the hidden store-code holder
    QLineEdit* m_storeCode;           // DataComb(2)
    std::array<QLineEdit*, 4> m_text1{};
    std::array<QRadioButton*, 3> m_kinds{};
    std::array<QRadioButton*, 3> m_posting{};
    QMap<QString, QLabel*> m_labels;
    QMap<QString, QLineEdit*> m_fields;  // the typed filters by objectName
    QList<QWidget*> m_queryOnly;
    QPushButton* m_cmdYes;
    QPushButton* m_cmdNo;
    QGroupBox* m_postingBox;
    QGroupBox* m_kindBox;
    VoucherQuery::Kind m_cslx = VoucherQuery::Kind::StockIn;
    QPointer<QueryResultWindow> m_result;
    QPointer<SummaryResultWindow> m_summary;
    Mode m_mode;
};

}  // namespace tv
