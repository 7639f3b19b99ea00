/*
 * Dialog for printing goods or shelf labels: kind, store, layout, start position, copies, per-unit
 * count and QR code. It starts from the remembered options. Each action button records its action
 * and accepts, and run shows the dialog through the prompter. run then saves the choices, fetches
 * the labels through the caller's callback, stamps the chosen store on goods-window shelf labels,
 * and sends the list to preview, print or a PDF file. kindChanged keeps the controls' enabled
 * states and the start range in step with the chosen kind and layout.
 */
#include "printing/labeldialog.h"

#include "core/session/appsettings.h"
#include "core/session/session.h"
#include "widgets/formhelpers.h"
#include "widgets/helpmanual.h"
#include "widgets/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tv {

using report::LabelKind;
using report::LabelLayout;
using report::LabelOptions;

LabelDialog::LabelDialog(Session& session, Source source, QWidget* parent)
    : QDialog(parent), m_session(session), m_source(source) {
    setObjectName(QStringLiteral("frmLabelPrint"));
    setWindowTitle(QStringLiteral("标签打印"));
    const LabelOptions remembered = LabelOptions::remembered();

    auto* form = new QFormLayout;
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cmbKind"));
    m_kind->addItem(QStringLiteral("商品标签"));
    m_kind->addItem(QStringLiteral("货架标签"));
    // Index 1 is the shelf label. kindChanged and options() read the kind by this index, so the
    // item order must stay.
    m_kind->setCurrentIndex(remembered.kind == LabelKind::Shelf ? 1 : 0);
    form->addRow(QStringLiteral("标签种类"), m_kind);

    m_store = new QComboBox(this);
    m_store->setObjectName(QStringLiteral("cmbStore"));
    if (source == Source::Goods) {
        try {
            // Stores are loaded only for the goods window. If loading fails, the error is shown
            // and the dialog opens with an empty store list, so storeName() returns empty.
            for (const auto& [code, name] : GoodsLabels::stores(session.db_conn())) m_store->addItem(name, code);
        } catch (const std::exception& e) {
            show_error(e, this);
        }
        form->addRow(QStringLiteral("仓    库"), m_store);
    } else {
        // The store box is still created for vouchers, so kindChanged and storeName can use it,
        // but it is kept out of the form.
        m_store->hide();  // each line's own store
    }

    m_layout = new QComboBox(this);
    m_layout->setObjectName(QStringLiteral("cmbLayout"));
    for (const LabelLayout& l : LabelLayout::all()) m_layout->addItem(l.name, l.word);
    // findData gives -1 for a remembered layout that no longer exists, and max falls back to the
    // first layout.
    m_layout->setCurrentIndex(std::max(0, m_layout->findData(remembered.layout)));
    form->addRow(QStringLiteral("版    式"), m_layout);

    m_start = new QSpinBox(this);
    m_start->setObjectName(QStringLiteral("spinStart"));
    m_start->setToolTip(QStringLiteral("用过一部分的标签纸：从第几个位置开始打印（按行数）"));
    form->addRow(QStringLiteral("起始位置"), m_start);

    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("spinCopies"));
    m_copies->setRange(1, 99);
    form->addRow(QStringLiteral("份    数"), m_copies);

    m_perUnit = new QComboBox(this);
    m_perUnit->setObjectName(QStringLiteral("cmbPerUnit"));
    m_perUnit->addItem(QStringLiteral("每行一张"));
    m_perUnit->addItem(QStringLiteral("按数量每件一张"));
    if (source == Source::Voucher) {
        // The per-unit choice is stored as "1" or "0" and read back only for vouchers.
        m_perUnit->setCurrentIndex(AppSettings::labelChoice(QStringLiteral("per_unit"), QStringLiteral("0")) == QLatin1String("1") ? 1 : 0);
        form->addRow(QStringLiteral("张    数"), m_perUnit);
    } else {
        m_perUnit->hide();
    }

    m_qr = new QCheckBox(QStringLiteral("加印二维码（商品编码）"), this);
    m_qr->setObjectName(QStringLiteral("chkQr"));
    m_qr->setChecked(remembered.qr);
    form->addRow(QString(), m_qr);

    auto* buttons = new QHBoxLayout;
    // Every button gets autoDefault off, so Enter triggers only the one marked default (Preview).
    auto button = [&](const char* name, const QString& caption, auto handler) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        return b;
    };
    button("cmdPreview", QStringLiteral("&V.预览"), [this] { choose(Action::Preview); })->setDefault(true);
    button("cmdPrint", QStringLiteral("&P.打印"), [this] { choose(Action::Print); });
    button("cmdPdf", QStringLiteral("&F.PDF 文件"), [this] { choose(Action::Pdf); });
    button("cmdHelp", QStringLiteral("&H.帮助"), [this] { HelpManual::openFor(this); });
    button("cmdClose", QStringLiteral("&C.关闭"), [this] { reject(); });

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);

    // Changing the kind or the layout re-runs kindChanged. The direct call sets the initial
    // enabled states and start range.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    connect(m_layout, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    kindChanged();
}

void LabelDialog::kindChanged() {
    const bool shelf = m_kind->currentIndex() == 1;
    // The store matters only to shelf labels, and the QR code only to goods labels.
    m_store->setEnabled(shelf);
    m_qr->setEnabled(!shelf);
    // The starting position is a place on a sheet; a roll starts with its next label.
    const LabelLayout* layout = LabelLayout::byWord(m_layout->currentData().toString());
    // An unknown layout counts as one place, so the start is fixed at 1 and disabled. A layout
    // with 24 places per page allows 1..24.
    const int places = layout ? layout->perPage() : 1;
    m_start->setRange(1, places);
    m_start->setEnabled(places > 1);
}

LabelOptions LabelDialog::options() const {
    LabelOptions o;
    o.kind = m_kind->currentIndex() == 1 ? LabelKind::Shelf : LabelKind::Goods;
    o.layout = m_layout->currentData().toString();
    o.start = m_start->value();
    o.copies = m_copies->value();
    // QR is forced off for shelf labels, even if the box was left checked.
    o.qr = m_qr->isChecked() && o.kind == LabelKind::Goods;
    o.company = m_session.params.sys_company;
    return o;
}

// Per-unit applies only to a voucher; the hidden combo is ignored for the goods window.
bool LabelDialog::perUnit() const { return m_source == Source::Voucher && m_perUnit->currentIndex() == 1; }

QString LabelDialog::storeName() const { return m_store->currentText(); }

void LabelDialog::choose(Action action) {
    m_action = action;
    accept();
}

void LabelDialog::run(Session& session, Source source, const LabelSource& labels, QWidget* parent) {
    LabelDialog dialog(session, source, parent);
    // Closing the dialog, or accepting it without an action, does nothing.
    if (Prompter::instance().exec(dialog) != QDialog::Accepted || dialog.action() == Action::None) return;
    LabelOptions options = dialog.options();
    // Choices are saved before the labels are fetched, so they persist even when there is nothing
    // to print.
    options.remember();
    if (source == Source::Voucher)
        AppSettings::setLabelChoice(QStringLiteral("per_unit"), dialog.perUnit() ? QStringLiteral("1") : QStringLiteral("0"));
    QList<GoodsLabel> list;
    try {
        // Errors from the caller's label source are shown and end the run.
        list = labels(dialog.perUnit());
    } catch (const std::exception& e) {
        show_error(e, parent);
        return;
    }
    if (source == Source::Goods && options.kind == LabelKind::Shelf)
        for (GoodsLabel& l : list) l.store = dialog.storeName();
    if (list.isEmpty()) {
        msgBox(QStringLiteral("没有可打印的标签"), MsgIcon::Exclamation, MsgButtons::Ok, parent);
        return;
    }
    switch (dialog.action()) {
    // Preview and Print pass output modes 1 and 2 to printLabels.
    case Action::Preview: report::printLabels(list, options, 1, parent); break;
    case Action::Print: report::printLabels(list, options, 2, parent); break;
    case Action::Pdf: {
        const QString file = Prompter::instance().saveFileName(parent, QStringLiteral("标签存为 PDF 文件"),
                                                               QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("标签.pdf"));
        // An empty file name means the save dialog was cancelled.
        if (file.isEmpty()) return;
        if (!report::exportLabelsPdf(list, options, file))
            msgBox(QStringLiteral("无法写入文件 %1").arg(file), MsgIcon::Critical, MsgButtons::Ok, parent);
        break;
    }
    case Action::None: break;
    }
}

}  // namespace tv
