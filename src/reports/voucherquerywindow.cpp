#include "reports/voucherquerywindow.h"

#include "core/numberformat.h"
#include "core/session.h"
#include "core/voucherlookup.h"
#include "core/vouchersummary.h"
#include "exchange/filterwords.h"
#include "printing/reportoutput.h"
#include "reports/mergedgrid.h"
#include "store/connection.h"
#include "widgets/exportaction.h"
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
    : ReportChildWindow(session, mode == Mode::Query ? QStringLiteral("Form_djcs") : QStringLiteral("Form_djhz"),
                        mode == Mode::Query ? kCaption : kSummaryCaption, parent),
      m_mode(mode) {
    Connection& db = session.db_conn();
    auto label = [this](const QString& key, const QString& text) {
        auto* l = new QLabel(text, this);
        m_labels.insert(key, l);
        return l;
    };
    auto edit = [this](const QString& name, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaximumWidth(width);
        return e;
    };
    auto* date0 = edit(QStringLiteral("Txtdate_0"), 110);
    auto* date1 = edit(QStringLiteral("Txtdate_1"), 110);
    auto* hand = edit(QStringLiteral("Txtsgh"), 110);
    auto* goods = edit(QStringLiteral("Txtspmc"), 140);
    QLineEdit* dj[4];
    for (int i = 0; i < 4; ++i) dj[i] = edit(QStringLiteral("Txtdj_%1").arg(i), 110);
    m_storeCode = hiddenBox(this, QStringLiteral("DataComb_2"));
    for (int i = 0; i < 4; ++i) m_text1[size_t(i)] = hiddenBox(this, QStringLiteral("Text1_%1").arg(i));

    const QString sqlOf[] = {QStringLiteral("SELECT wlcode, name FROM wlzd ORDER BY wlcode"),
                             QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=1 ORDER BY bmcode"), QString(),
                             mode == Mode::Query
                                 ? QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=2 OR cg=3 OR cg=4 ORDER BY bmcode")
                                 : QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=2 ORDER BY bmcode"),
                             QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=3 OR cg=4 ORDER BY bmcode"),
                             QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=3 OR cg=4 ORDER BY bmcode")};
    QLineEdit* holders[] = {m_text1[0], m_text1[1], nullptr, m_storeCode, m_text1[2], m_text1[3]};
    for (int i : {0, 1, 3, 4, 5}) {
        NameList& l = m_lists[size_t(i)];
        l.box = new QComboBox(this);
        l.box->setObjectName(QStringLiteral("DataComb_%1").arg(i));
        l.box->setEditable(true);
        l.box->setInsertPolicy(QComboBox::NoInsert);
        l.box->setMinimumWidth(170);
        l.holder = holders[i];
        l.rows = db.query(sqlOf[i]);
        l.clearBeforePick = i == 0;
        for (int r = 0; r < l.rows.rowCount(); ++r) l.box->addItem(l.rows.value(r, 1).toString());
        l.box->setEditText(QString());
        wire(l);
    }
    m_lists[0].box->setToolTip(QStringLiteral("如果为空为全部"));

    m_cmdYes = new QPushButton(QStringLiteral("&S.查询"), this);
    m_cmdYes->setObjectName(QStringLiteral("CmdYes"));
    m_cmdYes->setDefault(true);
    m_cmdYes->setAutoDefault(true);
    auto* cmdNo = new QPushButton(QStringLiteral("&X.退出"), this);
    cmdNo->setObjectName(QStringLiteral("CmdNo"));
    connect(m_cmdYes, &QPushButton::clicked, this, [this] { sql_cs(); });
    connect(cmdNo, &QPushButton::clicked, this, &VoucherQueryWindow::closeWindow);

    auto* postingBox = new QGroupBox(this);
    auto* postingLay = new QHBoxLayout(postingBox);
    const QString postingText[] = {QStringLiteral("全部"), QStringLiteral("记账"), QStringLiteral("末记账")};
    for (int i = 0; i < 3; ++i) {
        m_posting[size_t(i)] = new QRadioButton(postingText[i], postingBox);
        m_posting[size_t(i)]->setObjectName(QStringLiteral("Optijz_%1").arg(i));
        postingLay->addWidget(m_posting[size_t(i)]);
    }
    m_posting[0]->setChecked(true);
    auto* kindBox = new QGroupBox(this);
    auto* kindLay = new QHBoxLayout(kindBox);
    const QString kindText[] = {QStringLiteral("入库单"), QStringLiteral("报损单"), QStringLiteral("调拔单")};
    for (int i = 0; i < 3; ++i) {
        m_kinds[size_t(i)] = new QRadioButton(kindText[i], kindBox);
        m_kinds[size_t(i)]->setObjectName(QStringLiteral("Optidj_%1").arg(i));
        kindLay->addWidget(m_kinds[size_t(i)]);
        connect(m_kinds[size_t(i)], &QRadioButton::clicked, this, &VoucherQueryWindow::kindChanged);
    }
    m_kinds[0]->setChecked(true);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(Picture::load(QStringLiteral("cz.gif"), QSize(48, 48)));

    auto* g = new QGridLayout;
    auto pair = [this](QWidget* a, QWidget* b, QWidget* c) {
        auto* h = new QHBoxLayout;
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a);
        h->addWidget(b);
        h->addWidget(c);
        auto* box = new QWidget(this);
        box->setLayout(h);
        return box;
    };
    auto* dates = pair(date0, new QLabel(QStringLiteral("至"), this), date1);
    auto* numbers = pair(dj[0], new QLabel(QStringLiteral("至"), this), dj[1]);
    auto* prices = pair(dj[2], new QLabel(QStringLiteral("至"), this), dj[3]);
    g->addWidget(label("date", QStringLiteral("日  期")), 0, 0);
    g->addWidget(dates, 0, 1);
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
    m_queryOnly = {m_labels.value("hand"), hand, m_labels.value("goods"), goods, m_labels.value("number"), numbers,
                   m_labels.value("price"), prices};
    if (mode == Mode::Summary)
        for (QWidget* q : m_queryOnly) q->setVisible(false);
    g->addWidget(postingBox, 5, 0, 1, 2);
    g->addWidget(kindBox, 5, 2, 1, 2);
    // Tab goes through the rows of the form as they are laid out, then the options, then the buttons.
    QList<QWidget*> tabs{date0, date1, hand, m_lists[0].box, m_lists[1].box, m_lists[3].box, m_lists[4].box, goods,
                         m_lists[5].box, dj[0], dj[1], dj[2], dj[3]};
    for (QRadioButton* b : m_posting) tabs << b;
    for (QRadioButton* b : m_kinds) tabs << b;
    tabs << m_cmdYes << cmdNo;
    for (int i = 1; i < tabs.size(); ++i) setTabOrder(tabs[i - 1], tabs[i]);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(image);
    buttons->addStretch();
    buttons->addWidget(m_cmdYes);
    buttons->addWidget(cmdNo);
    auto* lay = new QHBoxLayout(this);
    lay->addLayout(g, 1);
    lay->addLayout(buttons);

    const QDate today = session.today();
    date0->setText(QStringLiteral("%1-%2-1").arg(today.year()).arg(today.month()));
    date1->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
    kindChanged();
    setFixedSize(sizeHint().expandedTo(QSize(720, 300)));
}

void VoucherQueryWindow::keyPressEvent(QKeyEvent* e) {
    // Keys the focused control leaves alone come here: a text box passes Enter on, a focused button
    // has clicked itself already.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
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
    ReportChildWindow::keyPressEvent(e);
}

void VoucherQueryWindow::wire(NameList& l) {
    NameList* p = &l;
    connect(l.box, &QComboBox::activated, this, [this, p](int) { pick(*p); });
    l.box->lineEdit()->installEventFilter(new LeaveFilter(l.box, [this, p] { leave(*p); }));
}

void VoucherQueryWindow::pick(NameList& l) {
    if (l.rows.isEmpty()) return;
    if (l.clearBeforePick) l.holder->clear();
    const int r = l.rows.indexOf(l.rows.columns().value(1), l.box->currentText());
    if (r >= 0) l.holder->setText(l.rows.value(r, 0).toString());
}

void VoucherQueryWindow::leave(NameList& l) {
    if (l.box->currentText().isEmpty()) l.holder->clear();
}

QLineEdit* VoucherQueryWindow::field(const QString& name) const { return findChild<QLineEdit*>(name); }
QComboBox* VoucherQueryWindow::list(int index) const { return m_lists[size_t(index)].box; }

QLabel* VoucherQueryWindow::listLabel(int index) const {
    static const char* keys[] = {"supplier", "purchasing", "", "store", "list4", "list5"};
    return m_labels.value(QString::fromLatin1(keys[index]));
}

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
    if (m_kinds[0]->isChecked()) {
        show(0, true);
        show(1, true);
        if (summary) show(4, false, QStringLiteral("领用部门"));
    } else if (m_kinds[1]->isChecked()) {
        show(0, false);
        show(4, true, QStringLiteral("领用部门"));
        if (summary) show(1, false);
        clearSupplier();
    } else {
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
    if (auto refusal = VoucherQuery::check(f)) {
        showRefusal(*refusal, this);
        return false;
    }
    if (!f.goods.trimmed().isEmpty()) {
        QString code;
        if (!guard([&] { code = goodsCodeOf(f.goods); }) || code.isEmpty()) return false;
        f.goods = code;
    }
    return guard([&] {
        m_cslx = f.kind;
        if (m_mode == Mode::Summary) {
            djhz(f);
            return;
        }
        if (!m_result) m_result = openResult<QueryResultWindow>();
        const bool isNew = !m_result;
        if (isNew) m_result = new QueryResultWindow(session());
        m_result->setResult(f);
        present(m_result, isNew, QStringLiteral("Form_csjg"));
    });
}

// The goods code the 商品名称 box means: typed as a code, a short code or (part of) a name; several
// items are offered in the short-code list. A null text when none matches (said) or none was chosen.
QString VoucherQueryWindow::goodsCodeOf(const QString& typed) {
    QLineEdit* box = field(QStringLiteral("Txtspmc"));
    const RecordSet found = findGoodsForQuery(session().db_conn(), typed);
    if (found.isEmpty()) {
        msgBox(QStringLiteral("没有与“%1”相符的商品，请输入商品编码、简码或名称！").arg(typed.trimmed()),
               MsgIcon::Exclamation, MsgButtons::Ok, this);
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
        return QString();
    }
    int row = 0;
    if (found.rowCount() > 1) {
        ShortCodeDialog dialog(found, this);
        if (Prompter::instance().exec(dialog) != QDialog::Accepted || !dialog.choice() || dialog.choice()->isEmpty())
            return QString();
        row = dialog.list()->currentRow();
    }
    return found.value(row, QStringLiteral("headcode")).toString();
}

void VoucherQueryWindow::djhz(const VoucherQuery::Filter& f) {
    VoucherSummary::Result r = VoucherSummary::compute(session().db_conn(), f);
    SummaryReportTexts t;
    switch (f.kind) {
    case Kind::StockIn:
        t = {QStringLiteral("供应商"), m_lists[0].box->currentText(), QStringLiteral("采购部门"),
             m_lists[1].box->currentText(), {}, {}};
        break;
    case Kind::Loss: t = {QStringLiteral("部   门"), m_lists[4].box->currentText(), {}, {}, {}, {}}; break;
    case Kind::Transfer:
        t = {QStringLiteral("部  门"), m_lists[5].box->currentText(), QStringLiteral("部  门"),
             m_lists[4].box->currentText(), {}, {}};
        break;
    }
    t.dateFrom = field(QStringLiteral("Txtdate_0"))->text();
    t.dateTo = field(QStringLiteral("Txtdate_1"))->text();
    if (!m_summary) m_summary = openResult<SummaryResultWindow>();
    const bool isNew = !m_summary;
    if (isNew) m_summary = new SummaryResultWindow(session());
    m_summary->setResult(f.kind, std::move(r), t);
    present(m_summary, isNew, QStringLiteral("Form_hzjg"));
}

// A result window left open by an earlier query form (closed meanwhile): the query replaces its result
// instead of opening a second window beside it.
template <class Result>
Result* VoucherQueryWindow::openResult() const {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (QMdiArea* area = sub ? sub->mdiArea() : nullptr)
        for (QMdiSubWindow* s : area->subWindowList())
            if (auto* r = qobject_cast<Result*>(s->widget()); r && !s->isHidden()) return r;
    return nullptr;
}

void VoucherQueryWindow::present(ReportChildWindow* w, bool isNew, const QString& name) {
    if (!isNew) {
        if (auto* rs = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
            if (QMdiArea* area = rs->mdiArea()) area->setActiveSubWindow(rs);
            // Back in front maximised, also after the dialog came forward at its own size in between.
            if (!rs->isMaximized()) rs->showMaximized();
        } else {
            w->activateWindow();
        }
        return;
    }
    // Through the main window: its registry, and so the re-check of rights after a re-login, sees it.
    if (WindowHost* host = WindowHost::of(this)) {
        host->showWindow(name, w);
        return;
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (QMdiArea* area = sub ? sub->mdiArea() : nullptr) {
        QMdiSubWindow* rs = area->addSubWindow(w);
        rs->setObjectName(QStringLiteral("sub_") + name);
        rs->setAttribute(Qt::WA_DeleteOnClose);
        rs->show();
        area->setActiveSubWindow(rs);
    } else {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    }
}

// ------------------------------------------------------------------------------------------------
// Result window

namespace {

struct ColumnSpec {
    const char* title;
    int twips;  // 0 = as the grid likes, -1 = hidden
    bool number;
};

QList<ColumnSpec> columnsOf(Kind kind) {
    switch (kind) {
    case Kind::Loss:
        return {{" 日  期", 1000, false}, {"单据号", 600, false},     {"  手工号", 600, false}, {"  商品名称", 1200, false},
                {"部   门", 1000, false}, {"部  门", -1, false},     {"数  量  ", 0, true},    {"单  价  ", 0, true},
                {"金  额  ", 0, true},    {"制   单", 800, false},   {"复  核", 800, false},   {"记  账", 800, false}};
    case Kind::Transfer:
        return {{" 日  期", 850, false},  {"单据号", 600, false},   {"  商品名称", 1200, false}, {"部  门", 1000, false},
                {"手工号", 1000, false},  {"数  量  ", 0, true},    {"单  价  ", 0, true},       {"金  额  ", 0, true},
                {"制   单", 800, false},  {"复  核", 800, false},   {"记  账", 800, false}};
    case Kind::StockIn: break;
    }
    return {{" 日 期", 1000, false},  {"单据号", 600, false},    {"  手工号", 600, false}, {"  商品名称", 1200, false},
            {"供应商", 800, false},   {"部  门", 1000, false},   {"采购部门", 1000, false}, {"数  量   ", 0, true},
            {"单  价   ", 0, true},   {"金   额  ", 0, true},    {"制   单", 800, false},  {"复  核", 800, false},
            {"记  账", 800, false}};
}

QString kindTitle(Kind kind) {
    switch (kind) {
    case Kind::Loss: return QStringLiteral("报 损 单");
    case Kind::Transfer: return QStringLiteral("调 拔 单");
    case Kind::StockIn: break;
    }
    return QStringLiteral("入 库 单");
}

QString plain(double v) {
    const double r = std::round(v * 100.0) / 100.0;
    return report::formatNumber(r == 0 ? 0.0 : r, QString());
}

}  // namespace

QueryResultWindow::QueryResultWindow(Session& session, QWidget* parent)
    : ReportChildWindow(session, QStringLiteral("Form_csjg"), QStringLiteral("查询"), parent) {
    QToolBar* toolbar = makeToolbar(this, false);
    wireToolbar(toolbar, [this](int how) { print_set(how); });
    ExportAction::create(this, this, toolbar);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(Picture::load(QStringLiteral("book.wmf"), QSize(48, 48)));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("LabeDjmc"));
    m_title->setStyleSheet(QStringLiteral("font-size:26px; font-weight:bold; color:#1b3f6e; font-family:'AR PL UKai CN','WenQuanYi Micro Hei';"));
    m_model = new RecordSetModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("FlGrid"));
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    m_merge = new MergedCellDelegate(m_grid);
    m_fixed = new FrozenColumns(m_grid);
    connect(m_model, &RecordSetModel::pageFailed, this, [this] {
        if (std::exception_ptr e = m_model->takePageError()) guard([e] { std::rethrow_exception(e); });
    });
    auto* totals = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_totals[size_t(i)] = new QLabel(this);
        m_totals[size_t(i)]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        m_totals[size_t(i)]->setMinimumWidth(i % 2 ? 140 : 60);
        totals->addWidget(m_totals[size_t(i)]);
    }
    totals->addStretch();
    auto* head = new QHBoxLayout;
    head->addWidget(image);
    head->addStretch();
    head->addWidget(m_title);
    head->addStretch();
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 10);
    body->addLayout(head);
    body->addWidget(m_grid, 1);
    body->addLayout(totals);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(toolbar);
    lay->addLayout(body, 1);
    resize(1000, 600);
}

void QueryResultWindow::showEvent(QShowEvent* e) {
    ReportChildWindow::showEvent(e);
    if (m_maximised) return;
    m_maximised = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
}

void QueryResultWindow::setResult(const VoucherQuery::Filter& filter) {
    // The ordered keys of every line first (with the sums, from the same state), then the rows the grid
    // shows, a page at a time.
    VoucherQuery::Selection sel = VoucherQuery::select(session().db_conn(), filter, filter.kind != Kind::StockIn);
    const QVector<qint64> ids = std::move(sel.ids);
    m_ids = ids;
    m_sums = sel.totals;
    m_filter = filter;
    // A page is read once and held: the grid and the report show the same rows, also of a line deleted
    // since it was read.
    auto held = std::make_shared<QHash<int, RecordSet>>();
    Session* s = &session();
    m_page = [s, filter, ids, held](int first, int count) {
        auto it = held->constFind(first);
        if (it != held->constEnd() && it->rowCount() == count) return *it;
        RecordSet page = VoucherQuery::rows(s->db_conn(), filter, ids.mid(first, count));
        held->insert(first, page);
        return page;
    };
    m_model->setPagedSource(VoucherQuery::columns(filter.kind), int(ids.size()), m_page);
    layoutGrid();
}

void QueryResultWindow::activated() { layoutGrid(); }

void QueryResultWindow::layoutGrid() {
    const Kind kind = m_filter.kind;
    m_title->setText(kindTitle(kind));
    QList<ModelColumn> cols;
    const QList<ColumnSpec> spec = columnsOf(kind);
    for (int i = 0; i < spec.size(); ++i) {
        ModelColumn c;
        c.title = QString::fromUtf8(spec[i].title);
        c.width = spec[i].twips > 0 ? spec[i].twips / 12 : 0;
        // The date column shows a whole date in the program's font, however narrow its design width.
        if (i == 0) c.width = std::max(c.width, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31")) + 16);
        c.align = spec[i].number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
        c.mask = spec[i].number ? QStringLiteral("0.00") : QString();
        // Positional: the result has the same column name twice for loss (the goods name).
        c.text = [i, mask = c.mask](const RecordSet& rs, int row) {
            const QVariant v = rs.value(row, i);
            if (v.isNull()) return QString();
            return mask.isEmpty() ? v.toString() : report::formatValue(v, mask);
        };
        cols << c;
    }
    m_model->setColumns(cols);
    m_model->applyWidths(m_grid);
    for (int i = 0; i < spec.size(); ++i) m_grid->setColumnHidden(i, spec[i].twips < 0);
    // Equal neighbouring cells show as one: the date, then the number within a date, then every other
    // text within one voucher (same date and number); figures never.
    QList<MergeRule> rules;
    for (int i = 0; i < spec.size(); ++i)
        if (!spec[i].number) rules << MergeRule{i, i == 0 ? QList<int>{} : i == 1 ? QList<int>{0} : QList<int>{0, 1}};
    m_merge->setRules(rules);
    m_fixed->setCount(kind == Kind::Transfer ? 3 : 4);
    m_grid->viewport()->update();
    for (QLabel* l : m_totals) l->clear();
    // Loss: its lines; transfer: each transfer once (see VoucherQuery::Totals).
    if (kind != Kind::StockIn) {
        const VoucherQuery::Totals& t = m_sums;
        m_totals[0]->setText(QStringLiteral("数  量"));
        m_totals[1]->setText(plain(t.count));
        m_totals[2]->setText(QStringLiteral("金   额"));
        m_totals[3]->setText(plain(t.amount));
    }
}

QString QueryResultWindow::titleText() const { return m_title->text(); }

QString QueryResultWindow::exportTitle() const { return VoucherQueryWindow::kCaption; }

QStringList QueryResultWindow::exportFilters() const { return exchange::queryFilterWords(session().db_conn(), m_filter); }

ExportView QueryResultWindow::exportView() const {
    using exchange::CellKind;
    ExportView v;
    v.grid = m_grid;
    v.kinds = {{0, CellKind::Date}, {1, CellKind::Code}, {2, CellKind::Code}};
    if (m_filter.kind == Kind::Transfer) v.kinds = {{0, CellKind::Date}, {1, CellKind::Code}, {4, CellKind::Code}};
    // The totals the window shows below the grid (loss and transfer), under their columns.
    if (m_filter.kind != Kind::StockIn) {
        const int count = m_filter.kind == Kind::Loss ? 6 : 5;
        v.totals = {{0, QStringLiteral("合计")}, {count, plain(m_sums.count)}, {count + 2, plain(m_sums.amount)}};
    }
    return v;
}

QStringList QueryResultWindow::totalTexts() const {
    QStringList t;
    for (QLabel* l : m_totals) t << l->text();
    return t;
}

RecordSet QueryResultWindow::reportData() const {
    const QStringList names = VoucherQuery::columns(m_filter.kind);
    if (!m_page) return RecordSet(names, QVector<QVariant>());
    // The pages the grid holds, and those it has not shown yet read now and held for it; a line that was
    // gone before its page was first read has no row to print.
    const int total = int(m_ids.size()), width = int(names.size());
    QVector<QVariant> cells;
    cells.reserve(qsizetype(total) * width);
    for (int first = 0; first < total; first += RecordSetModel::kBatch) {
        const RecordSet page = m_page(first, std::min(RecordSetModel::kBatch, total - first));
        for (int r = 0; r < page.rowCount(); ++r) {
            if (page.value(r, 1).isNull()) continue;  // dj_id: every line read has one
            for (int c = 0; c < width; ++c) cells << page.value(r, c);
        }
    }
    return RecordSet(names, cells);
}

report::ReportDesign QueryResultWindow::reportDesign() const { return queryReportDesign(m_filter.kind); }

void QueryResultWindow::print_set(int lxbl) {
    guard([&] { report::ReportOutput::run(reportDesign(), reportData(), report::PrintStamp::of(session()), lxbl, this); });
}

report::ReportDesign queryReportDesign(Kind kind) {
    report::ReportDesign d;
    d.setLandscape(true);
    d.margins = QMargins(900, 900, 900, 900);
    const int width = d.bodyWidth();
    QString caption_a = QStringLiteral("部    门"), field_a = QStringLiteral("bmzd.name");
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
        ph.addLabel(QStringLiteral("lbl") + QString::fromLatin1(c.name), c.caption, x, 850, w, 380, Qt::AlignCenter)
            .setBold()
            .setVisible(c.visible);
        dt.addField(QStringLiteral("txt") + QString::fromLatin1(c.name), c.field, x + 40, 0, w - 80, 330, c.format,
                    c.align)
            .setVisible(c.visible);
        if (QLatin1String(c.name) == QLatin1String("Count") || QLatin1String(c.name) == QLatin1String("Amount"))
            rf.addSum(QStringLiteral("sum") + QString::fromLatin1(c.name),
                      QLatin1String(c.name) == QLatin1String("Count") ? QStringLiteral("total_count")
                                                                      : QStringLiteral("total_amount"),
                      x + 40, 0, w - 80, 380, QStringLiteral("0.00"), right);
        x += w;
    }
    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, width, 360);
    return d;
}

}  // namespace tv
