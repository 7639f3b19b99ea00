#pragma once
#include "core/stock/stocktake.h"
#include "printing/reportdesign.h"
#include "widgets/exportsource.h"
#include "widgets/recordwindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tv {

// 盘点 (frmSppd): the counts of the stores, one at a time. 开始盘点 starts a count of the chosen store on
// the date (of a goods category when one is typed); the counted quantities are entered by goods item
// (TxtGoods: code, short code or name, Enter; TxtQuantity: the quantity, Enter, back to TxtGoods — the
// keys of the voucher grid), or scanned: a scanner types the code and Enter, and with ChkScanAdds each scan
// adds one to the item's count. The lines (GrdLines) show book, movements counted in, counted quantity and
// difference; the vouchers of the store saved during the count are listed (GrdMoves) with whether they
// are counted in. 完成盘点 (its own right) turns the differences into a loss and a gain voucher; 作废
// gives a count in progress up. The rules are Stocktake's.
class StocktakeWindow : public RecordWindow, public ExportSource {
    Q_OBJECT
public:
    static const QString kName;     // "frmSppd"
    static const QString kCaption;  // "盘点"
    static const QString kRule;     // the movement rule as the window states it

    explicit StocktakeWindow(Session& session, QWidget* parent = nullptr);

    qint64 currentId() const { return m_sheet.header.id; }
    const Stocktake::Sheet& sheet() const { return m_sheet; }
    // Shows the count of that id (false when there is none).
    Q_INVOKABLE bool showCount(qint64 id);

    // The print of the count shown (the count sheet, blind unless ChkWithBook is set).
    report::ReportDesign printDesign() const;
    RecordSet printRows() const;

    QString exportTitle() const override { return QStringLiteral("盘点单"); }
    std::optional<ReportTable> exportReport() const override;

protected:
    void moveTo(int button) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum State : unsigned { None = 1, Counting = 2, Closed = 4 };
    QList<ActionSpec> toolbarActions();
    void buildUi();
    void reloadList(qint64 keep);
    void refresh();
    void fillLines();
    void fillMoves();
    void actionStart();
    void actionComplete();
    void actionVoid();
    void actionPrint(int how);
    // Enter in TxtGoods: the goods look-up; then the quantity box, or one more counted when scans add.
    void goodsEntered();
    // Enter in TxtQuantity (and 录入): the quantity of the goods found.
    void quantityEntered();
    void counterEntered();
    bool lookUpGoods();
    void showRefusal(const Refusal& r);

    Stocktake m_stocktake;
    RecordSet m_list;  // the counts in number order
    int m_pos = -1;
    Stocktake::Sheet m_sheet;
    QString m_goodsCode;  // the goods item TxtGoods found

    QComboBox* m_store = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_category = nullptr;
    QLineEdit* m_number = nullptr;
    QLabel* m_state = nullptr;
    QLineEdit* m_counter = nullptr;
    QLabel* m_started = nullptr;
    QLabel* m_rule = nullptr;
    QLineEdit* m_goods = nullptr;
    QLabel* m_goodsName = nullptr;
    QLineEdit* m_quantity = nullptr;
    QPushButton* m_enter = nullptr;
    QCheckBox* m_scanAdds = nullptr;
    QCheckBox* m_withBook = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableWidget* m_lines = nullptr;
    QTableWidget* m_moves = nullptr;
    QLabel* m_totals = nullptr;
};

}  // namespace tv
