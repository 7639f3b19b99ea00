#pragma once
#include "core/dictionaries/goodslabels.h"
#include "printing/labelprint.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace tv {

class Session;

// 标签打印 (frmLabelPrint): goods or shelf labels of the goods items a window hands over, on a layout
// chosen here (the choice is remembered), previewed, printed or written to a PDF file.
class LabelDialog : public QDialog {
    Q_OBJECT
public:
    enum class Source {
        Goods,   // the goods window: a shelf label names the store chosen here
        Voucher  // a voucher: one label per line or per unit received; a shelf label names the line's store
    };
    enum class Action { None, Preview, Print, Pdf };
    // The labels of the goods items the window hands over; perUnit: one per unit of a voucher line.
    using LabelSource = std::function<QList<GoodsLabel>(bool perUnit)>;

    LabelDialog(Session& session, Source source, QWidget* parent = nullptr);

    // Shows the dialog (through the prompter) and does what the operator chose.
    static void run(Session& session, Source source, const LabelSource& labels, QWidget* parent);

    // The options as the controls stand (the company from the system parameters).
    report::LabelOptions options() const;
    bool perUnit() const;
    // The store a shelf label of the goods window names: its name, empty when none is chosen.
    QString storeName() const;
    Action action() const { return m_action; }

private:
    void choose(Action action);
    void kindChanged();

    Session& m_session;
    Source m_source;
    Action m_action = Action::None;
    QComboBox* m_kind = nullptr;
    QComboBox* m_store = nullptr;
    QComboBox* m_layout = nullptr;
    QSpinBox* m_start = nullptr;
    QSpinBox* m_copies = nullptr;
    QComboBox* m_perUnit = nullptr;
    QCheckBox* m_qr = nullptr;
};

}  // namespace tv
