/*
 * A dialog that collects a voucher filter in two modes: Query opens or reuses a result window with
 * the filter, Summary computes a summary and hands it to a summary window. Text boxes are kept by
 * object name, and each name list is a combo paired with a hidden box that holds the code of the
 * name picked, so the filter reads codes, not typed names. The checked kind decides in kindChanged
 * which lists show and which are greyed. sql_cs applies the empty-list rule to every list, builds
 * and checks the filter, turns a goods text into a code, and only then opens the result.
 */
#include "reports/voucherquerywindow.h"

#include "core/session/session.h"
#include "core/vouchers/voucherlookup.h"
#include "core/reports/vouchersummary.h"
#include "store/connection.h"
#include "widgets/picture.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"
#include "widgets/shortcodedialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace tv {

const QString VoucherQueryWindow::kCaption = QStringLiteral("单据查询");
const QString VoucherQueryWindow::kSummaryCaption = QStringLiteral("单据汇总");

namespace {

using Kind = VoucherQuery::Kind;

QLineEdit* hiddenBox(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setVisible(false);
    return e;
}

// Focus-out of a list's edit box: the list is left.
class LeaveFilter : public QObject {
public:
    // Calls the handler on every focus-out and never consumes the event; parented to the combo, it
    // goes when the combo does.
    LeaveFilter(QObject* parent, std::function<void()> onLeave) : QObject(parent), m_onLeave(std::move(onLeave)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusOut) m_onLeave();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_onLeave;
};

}  // namespace

VoucherQueryWindow::VoucherQueryWindow(Session& session, Mode mode, QWidget* parent)
    : ChildWindow(session, mode == Mode::Query ? QStringLiteral("Form_djcs") : QStringLiteral("Form_djhz"),
                        mode == Mode::Query ? kCaption : kSummaryCaption, parent),
      m_mode(mode) {
    // The order matters: the name lists take their code holders from buildBoxes, and the layouts
    // place the option boxes and buttons that the builds before them create.
    buildBoxes();
    buildNameLists();
    buildButtons();
    auto* lay = new QHBoxLayout(this);
    lay->addLayout(layOutForm(), 1);
    lay->addLayout(buttonColumn());
    orderTabs();

    const QDate today = session.today();
    // The start date is the first of the current month, written without leading zeros, e.g. month
    // 3 gives text ending in -3-1.
    field(QStringLiteral("Txtdate_0"))->setText(QStringLiteral("%1-%2-1").arg(today.year()).arg(today.month()));
    field(QStringLiteral("Txtdate_1"))->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
    // The kind radios react to clicks only, so the default kind checked in buildButtons needs this
    // call to set up the lists.
    kindChanged();
    setFixedSize(sizeHint().expandedTo(QSize(720, 300)));
}

// The typed filters (dates, hand number, goods, number and price ranges) and the hidden code holders.
void VoucherQueryWindow::buildBoxes() {
    auto edit = [this](const QString& name, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaximumWidth(width);
        // Every box is kept by its object name; field() looks it up there, and an unknown name
        // gives a null pointer.
        m_fields.insert(name, e);
    };
    edit(QStringLiteral("Txtdate_0"), 110);
    edit(QStringLiteral("Txtdate_1"), 110);
    edit(QStringLiteral("Txtsgh"), 110);
    edit(QStringLiteral("Txtspmc"), 140);
    for (int i = 0; i < 4; ++i) edit(QStringLiteral("Txtdj_%1").arg(i), 110);
    m_storeCode = hiddenBox(this, QStringLiteral("DataComb_2"));
    for (int i = 0; i < 4; ++i) m_text1[size_t(i)] = hiddenBox(this, QStringLiteral("Text1_%1").arg(i));
}

// The lists of names (DataComb 0, 1, 3, 4, 5), each with the hidden box that keeps the picked code.
void VoucherQueryWindow::buildNameLists() {
    using PickList = VoucherQuery::PickList;
    // Indices follow the DataComb numbers: entry 2 has no list of its own, since its code holder
    // DataComb_2 belongs to store list 3, and the loop skips it. Holders: 0 supplier Text1_0, 1
    // purchasing Text1_1, 3 store DataComb_2, 4 Text1_2, 5 Text1_3.
    const PickList listOf[] = {PickList::Suppliers, PickList::Purchasing, PickList::Stores,
                               PickList::Stores,    PickList::DeptIn,     PickList::DeptOut};
    QLineEdit* holders[] = {m_text1[0], m_text1[1], nullptr, m_storeCode, m_text1[2], m_text1[3]};
    for (int i : {0, 1, 3, 4, 5}) {
        NameList& l = m_lists[size_t(i)];
        l.box = new QComboBox(this);
        l.box->setObjectName(QStringLiteral("DataComb_%1").arg(i));
        l.box->setEditable(true);
        l.box->setInsertPolicy(QComboBox::NoInsert);
        l.box->setMinimumWidth(170);
        l.holder = holders[i];
        // Column 1 of the rows is the name shown, column 0 the code that pick copies into the
        // holder.
        l.rows = VoucherQuery::pickList(session().db_conn(), listOf[i], m_mode == Mode::Query);
        // Only the supplier list empties its code before a pick, so a chosen text not found leaves
        // it with no code, while the other lists keep the code picked before.
        l.clearBeforePick = i == 0;
        for (int r = 0; r < l.rows.rowCount(); ++r) l.box->addItem(l.rows.value(r, 1).toString());
        // Starts empty, which leaves the holder empty and the filter open.
        l.box->setEditText(QString());
        wire(l);
    }
    m_lists[0].box->setToolTip(QStringLiteral("如果为空为全部"));
}

// 查询 and 退出, and the two rows of options: posting state and voucher kind.
void VoucherQueryWindow::buildButtons() {
    m_cmdYes = new QPushButton(QStringLiteral("&S.查询"), this);
    m_cmdYes->setObjectName(QStringLiteral("CmdYes"));
    // Default button: Enter in the dialog runs the query.
    m_cmdYes->setDefault(true);
    m_cmdYes->setAutoDefault(true);
    m_cmdNo = new QPushButton(QStringLiteral("&X.退出"), this);
    m_cmdNo->setObjectName(QStringLiteral("CmdNo"));
    connect(m_cmdYes, &QPushButton::clicked, this, [this] { sql_cs(); });
    connect(m_cmdNo, &QPushButton::clicked, this, &VoucherQueryWindow::closeWindow);

    m_postingBox = new QGroupBox(this);
    auto* postingLay = new QHBoxLayout(m_postingBox);
    const QString postingText[] = {QStringLiteral("全部"), QStringLiteral("记账"), QStringLiteral("末记账")};
    for (int i = 0; i < 3; ++i) {
        m_posting[size_t(i)] = new QRadioButton(postingText[i], m_postingBox);
        m_posting[size_t(i)]->setObjectName(QStringLiteral("Optijz_%1").arg(i));
        postingLay->addWidget(m_posting[size_t(i)]);
    }
    m_posting[0]->setChecked(true);
    m_kindBox = new QGroupBox(this);
    auto* kindLay = new QHBoxLayout(m_kindBox);
    const QString kindText[] = {QStringLiteral("入库单"), QStringLiteral("报损单"), QStringLiteral("调拔单")};
    for (int i = 0; i < 3; ++i) {
        m_kinds[size_t(i)] = new QRadioButton(kindText[i], m_kindBox);
        m_kinds[size_t(i)]->setObjectName(QStringLiteral("Optidj_%1").arg(i));
        kindLay->addWidget(m_kinds[size_t(i)]);
        // clicked, not toggled, so the setChecked below does not call kindChanged.
        connect(m_kinds[size_t(i)], &QRadioButton::clicked, this, &VoucherQueryWindow::kindChanged);
    }
    m_kinds[0]->setChecked(true);
}

// Captions and filters in two columns, the options below; the summary hides the query's own filters.
QGridLayout* VoucherQueryWindow::layOutForm() {
    auto label = [this](const QString& key, const QString& text) {
        auto* l = new QLabel(text, this);
        m_labels.insert(key, l);
        return l;
    };
    // Two boxes of a range with 至 between them.
    auto range = [this](const QString& from, const QString& to) {
        auto* h = new QHBoxLayout;
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(field(from));
        h->addWidget(new QLabel(QStringLiteral("至"), this));
        h->addWidget(field(to));
        auto* box = new QWidget(this);
        box->setLayout(h);
        return box;
    };
    QLineEdit* hand = field(QStringLiteral("Txtsgh"));
    QLineEdit* goods = field(QStringLiteral("Txtspmc"));
    QWidget* numbers = range(QStringLiteral("Txtdj_0"), QStringLiteral("Txtdj_1"));
    QWidget* prices = range(QStringLiteral("Txtdj_2"), QStringLiteral("Txtdj_3"));
    auto* g = new QGridLayout;
    g->addWidget(label("date", QStringLiteral("日  期")), 0, 0);
    g->addWidget(range(QStringLiteral("Txtdate_0"), QStringLiteral("Txtdate_1")), 0, 1);
    g->addWidget(label("hand", QStringLiteral("手工号")), 0, 2);
    g->addWidget(hand, 0, 3);
    g->addWidget(label("supplier", QStringLiteral("供 应 商")), 1, 0);
    g->addWidget(m_lists[0].box, 1, 1);
    g->addWidget(label("purchasing", QStringLiteral("采购部门")), 1, 2);
    g->addWidget(m_lists[1].box, 1, 3);
    g->addWidget(label("store", QStringLiteral("所属仓库")), 2, 0);
    g->addWidget(m_lists[3].box, 2, 1);
    g->addWidget(label("list4", QStringLiteral("领用部门")), 2, 2);
    g->addWidget(m_lists[4].box, 2, 3);
    g->addWidget(label("goods", QStringLiteral("商品名称")), 3, 0);
    g->addWidget(goods, 3, 1);
    g->addWidget(label("list5", QStringLiteral("调出部门")), 3, 2);
    g->addWidget(m_lists[5].box, 3, 3);
    g->addWidget(label("number", QStringLiteral("单 据 号")), 4, 0);
    g->addWidget(numbers, 4, 1);
    g->addWidget(label("price", QStringLiteral("单    价 ")), 4, 2);
    g->addWidget(prices, 4, 3);
    // Hidden in the summary; filter() still reads their boxes.
    m_queryOnly = {m_labels.value("hand"), hand, m_labels.value("goods"), goods, m_labels.value("number"), numbers,
                   m_labels.value("price"), prices};
    if (m_mode == Mode::Summary)
        for (QWidget* q : m_queryOnly) q->setVisible(false);
    g->addWidget(m_postingBox, 5, 0, 1, 2);
    g->addWidget(m_kindBox, 5, 2, 1, 2);
    return g;
}

// The picture above 查询 and 退出.
QVBoxLayout* VoucherQueryWindow::buttonColumn() {
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(Picture::load(QStringLiteral("cz.gif"), QSize(48, 48)));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(image);
    buttons->addStretch();
    buttons->addWidget(m_cmdYes);
    buttons->addWidget(m_cmdNo);
    return buttons;
}

// Tab goes through the rows of the form as they are laid out, then the options, then the buttons.
void VoucherQueryWindow::orderTabs() {
    QList<QWidget*> tabs;
    for (const char* name : {"Txtdate_0", "Txtdate_1", "Txtsgh"}) tabs << field(QString::fromLatin1(name));
    tabs << m_lists[0].box << m_lists[1].box << m_lists[3].box << m_lists[4].box << field(QStringLiteral("Txtspmc"))
         << m_lists[5].box;
    for (int i = 0; i < 4; ++i) tabs << field(QStringLiteral("Txtdj_%1").arg(i));
    for (QRadioButton* b : m_posting) tabs << b;
    for (QRadioButton* b : m_kinds) tabs << b;
    tabs << m_cmdYes << m_cmdNo;
    for (int i = 1; i < tabs.size(); ++i) setTabOrder(tabs[i - 1], tabs[i]);
}

void VoucherQueryWindow::keyPressEvent(QKeyEvent* e) {
    // Keys the focused control leaves alone come here: a text box passes Enter on, a focused button
    // has clicked itself already.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    // The keypad modifier is masked off so the keypad Enter counts too; Enter runs 查询 through the
    // button, Escape closes.
    if (mods == Qt::NoModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        m_cmdYes->click();
        return;
    }
    if (mods == Qt::NoModifier && e->key() == Qt::Key_Escape) {
        e->accept();
        closeWindow();
        return;
    }
    ChildWindow::keyPressEvent(e);
}

void VoucherQueryWindow::wire(NameList& l) {
    NameList* p = &l;
    // activated comes on a choice from the list, and copies the chosen name's code.
    connect(l.box, &QComboBox::activated, this, [this, p](int) { pick(*p); });
    l.box->lineEdit()->installEventFilter(new LeaveFilter(l.box, [this, p] { leave(*p); }));
}

void VoucherQueryWindow::pick(NameList& l) {
    if (l.rows.isEmpty()) return;
    if (l.clearBeforePick) l.holder->clear();
    // The row is found by the name column and the exact text; no match leaves the holder as it is,
    // unless it was cleared above.
    const int r = l.rows.indexOf(l.rows.columns().value(1), l.box->currentText());
    if (r >= 0) l.holder->setText(l.rows.value(r, 0).toString());
}

void VoucherQueryWindow::leave(NameList& l) {
    // Only an empty text clears the code; a name typed but never picked sets none.
    if (l.box->currentText().isEmpty()) l.holder->clear();
}

QLineEdit* VoucherQueryWindow::field(const QString& name) const { return m_fields.value(name); }
QComboBox* VoucherQueryWindow::list(int index) const { return m_lists[size_t(index)].box; }

QLabel* VoucherQueryWindow::listLabel(int index) const {
    // Entry 2 has no label, so listLabel is used only with 0, 1, 3, 4 and 5.
    static const char* keys[] = {"supplier", "purchasing", "", "store", "list4", "list5"};
    return m_labels.value(QString::fromLatin1(keys[index]));
}

// Starts each kind from the same state: the department, supplier and purchasing lists hidden and
// enabled, the store list enabled; kindChanged then shows what the kind needs.
void VoucherQueryWindow::labeBmSs() {
    for (int i : {0, 1, 4, 5}) {
        listLabel(i)->hide();
        m_lists[size_t(i)].box->hide();
        listLabel(i)->setEnabled(true);
        m_lists[size_t(i)].box->setEnabled(true);
    }
    listLabel(3)->setEnabled(true);
    m_lists[3].box->setEnabled(true);
}

void VoucherQueryWindow::kindChanged() {
    labeBmSs();
    // Shows a list with its caption, enabled or not.
    auto show = [this](int list, bool enabled, const QString& caption = QString()) {
        if (!caption.isEmpty()) listLabel(list)->setText(caption);
        listLabel(list)->show();
        listLabel(list)->setEnabled(enabled);
        m_lists[size_t(list)].box->show();
        m_lists[size_t(list)].box->setEnabled(enabled);
    };
    auto clearSupplier = [this] {
        m_lists[0].box->setEditText(QString());
        m_text1[0]->clear();
    };
    const bool summary = m_mode == Mode::Summary;
    // Stock-in: supplier and purchasing open; the summary also shows 领用部门, greyed.
    if (m_kinds[0]->isChecked()) {
        show(0, true);
        show(1, true);
        if (summary) show(4, false, QStringLiteral("领用部门"));
    } else if (m_kinds[1]->isChecked()) {
        show(0, false);
        show(4, true, QStringLiteral("领用部门"));
        if (summary) show(1, false);
        // filter() reads the supplier code whatever the kind, so its name and code are emptied
        // together.
        clearSupplier();
    } else {
        // Transfer: the two department lists open, with their captions in opposite lists in the
        // two modes, and the store list greyed and emptied.
        if (summary) {
            show(5, true, QStringLiteral("调入部门"));
            show(4, true, QStringLiteral("调出部门"));
            show(0, false);
            clearSupplier();
        } else {
            show(4, true, QStringLiteral("调入部门"));
            show(5, true, QStringLiteral("调出部门"));
        }
        listLabel(3)->setEnabled(false);
        m_lists[3].box->setEnabled(false);
        // The name goes with the code: a store name left in the list would not filter once it is enabled again.
        m_lists[3].box->setEditText(QString());
        m_storeCode->clear();
    }
}

VoucherQuery::Filter VoucherQueryWindow::filter() const {
    VoucherQuery::Filter f;
    // Neither loss nor transfer checked counts as stock-in; likewise the posting state falls back
    // to all.
    f.kind = m_kinds[1]->isChecked() ? Kind::Loss : m_kinds[2]->isChecked() ? Kind::Transfer : Kind::StockIn;
    f.posting = m_posting[1]->isChecked()   ? VoucherQuery::Posting::Posted
                : m_posting[2]->isChecked() ? VoucherQuery::Posting::Unposted
                                            : VoucherQuery::Posting::All;
    f.dateFrom = field(QStringLiteral("Txtdate_0"))->text();
    f.dateTo = field(QStringLiteral("Txtdate_1"))->text();
    f.handNumber = field(QStringLiteral("Txtsgh"))->text();
    f.supplier = m_text1[0]->text();
    f.purchasing = m_text1[1]->text();
    f.store = m_storeCode->text();
    // The query lists "调入部门" in DataComb(4) and "调出部门" in DataComb(5); the summary the other way round.
    const bool swapped = m_mode == Mode::Summary && f.kind == Kind::Transfer;
    // Example: a summary of transfers takes 调入部门 from list 5, holder Text1_3, as deptIn; a query
    // takes it from list 4, holder Text1_2.
    f.deptIn = m_text1[swapped ? 3 : 2]->text();
    f.deptOut = m_text1[swapped ? 2 : 3]->text();
    f.goods = field(QStringLiteral("Txtspmc"))->text();
    f.numberFrom = field(QStringLiteral("Txtdj_0"))->text();
    f.numberTo = field(QStringLiteral("Txtdj_1"))->text();
    f.priceFrom = field(QStringLiteral("Txtdj_2"))->text();
    f.priceTo = field(QStringLiteral("Txtdj_3"))->text();
    return f;
}

bool VoucherQueryWindow::sql_cs() {
    // A list emptied and Enter pressed in it was never left: its empty text means all here too.
    for (NameList& l : m_lists)
        if (l.box) leave(l);
    VoucherQuery::Filter f = filter();
    // The refusal's field indexes the box table below; an index outside it, e.g. a negative one,
    // shows the message with no box to focus.
    if (auto refusal = VoucherQuery::check(f)) {
        // The filter's fields by their key, in the order of VoucherQuery::Field.
        static const char* const boxes[] = {"Txtdate_0", "Txtdate_1", "Txtsgh", "Txtdj_0", "Txtdj_1", "Txtdj_2", "Txtdj_3"};
        const bool named = refusal->field >= 0 && refusal->field < int(std::size(boxes));
        showRefusal(*refusal, this, named ? field(QString::fromLatin1(boxes[refusal->field])) : nullptr);
        return false;
    }
    // A goods text is turned into a code; a failure, or no code because none matched or none was
    // chosen, stops the query, and otherwise the filter holds the code.
    if (!f.goods.trimmed().isEmpty()) {
        QString code;
        if (!guard([&] { code = goodsCodeOf(f.goods); }) || code.isEmpty()) return false;
        f.goods = code;
    }
    return guard([&] {
        // m_cslx keeps the kind of the last run that got past the checks.
        m_cslx = f.kind;
        if (m_mode == Mode::Summary) {
            djhz(f);
            return;
        }
        // A result window already open beside this one is reused; only when none is found is a new
        // one made, and isNew tells present which case it is.
        if (!m_result) m_result = ResultFrame::openBeside<QueryResultWindow>(this, QStringLiteral("Form_csjg"));
        const bool isNew = !m_result;
        if (isNew) m_result = new QueryResultWindow(session());
        m_result->setResult(f);
        m_result->present(this, isNew, QStringLiteral("Form_csjg"));
    });
}

// The goods code the 商品名称 box means: scanned as a barcode, typed as a code, a short code or (part of) a name; several
// items are offered in the short-code list. A null text when none matches (said) or none was chosen.
QString VoucherQueryWindow::goodsCodeOf(const QString& typed) {
    return chooseGoodsCode(session().db_conn(), field(QStringLiteral("Txtspmc")), typed, this);
}

void VoucherQueryWindow::djhz(const VoucherQuery::Filter& f) {
    // Both read through the report connection; the texts name the codes held in the filter.
    VoucherSummary::Result r = VoucherSummary::compute(session().reportConn(), f);
    // The names of the codes the filter holds: what was summarised, not what may be typed in a list.
    const SummaryReportTexts t = VoucherSummary::texts(session().reportConn(), f);
    showReportNote();
    // The same reuse as for the query result window.
    if (!m_summary) m_summary = ResultFrame::openBeside<SummaryResultWindow>(this, QStringLiteral("Form_hzjg"));
    const bool isNew = !m_summary;
    if (isNew) m_summary = new SummaryResultWindow(session());
    m_summary->setResult(f.kind, std::move(r), t);
    m_summary->present(this, isNew, QStringLiteral("Form_hzjg"));
}

}  // namespace tv
