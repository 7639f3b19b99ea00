/*
 * Previews one import file before anything is written. The constructor builds the widgets, then
 * runs readFile, fillMapping and check in that order: readFile reads the sheet's head and guesses
 * the heading-to-field mapping, fillMapping turns that mapping into one combo box per field, and
 * check runs every row of the sheet through the Importer into m_plan and sums it up.
 * ImportPreviewModel shows the plan through a pointer to m_plan, so it is detached before m_plan
 * is replaced. Changing the sheet reruns all three steps, changing a mapping box or 更新已有记录 reruns
 * check, and 只显示拒绝的行 only reruns showPlan. ImportAction ties a window's toolbar key and its menu
 * to this dialog and to the template export.
 */
#include "widgets/importdialog.h"

#include "core/session/session.h"
#include "widgets/childwindow.h"
#include "widgets/prompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tv {

using namespace exchange;

ImportDialog::ImportDialog(Session& session, const ImportKind& kind, const QString& file, const QString& defaultStore,
                           QWidget* parent)
    : QDialog(parent), m_session(session), m_kind(kind), m_file(file), m_defaultStore(defaultStore) {
    setObjectName(QStringLiteral("Frm_import"));
    setWindowTitle(QStringLiteral("数据导入 %1 — %2").arg(kind.name, QFileInfo(file).fileName()));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("工作表："), this));
    m_sheet = new QComboBox(this);
    m_sheet->setObjectName(QStringLiteral("CmbSheet"));
    top->addWidget(m_sheet);
    m_update = new QCheckBox(QStringLiteral("更新已有记录"), this);
    m_update->setObjectName(QStringLiteral("ChkUpdate"));
    top->addWidget(m_update);
    m_refusedOnly = new QCheckBox(QStringLiteral("只显示拒绝的行"), this);
    m_refusedOnly->setObjectName(QStringLiteral("ChkRefusedOnly"));
    // On from the start, but showPlan disables it and ignores it while no row is refused.
    m_refusedOnly->setChecked(true);
    top->addWidget(m_refusedOnly);
    top->addStretch(1);
    outer->addLayout(top);
    auto* grids = new QHBoxLayout;
    m_map = new QTableWidget(0, 2, this);
    m_map->setObjectName(QStringLiteral("GridMap"));
    m_map->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("文件中的列")});
    m_map->verticalHeader()->hide();
    m_map->horizontalHeader()->setStretchLastSection(true);
    m_map->setMinimumWidth(280);
    grids->addWidget(m_map);
    m_preview = new QTableView(this);
    m_preview->setObjectName(QStringLiteral("GridPreview"));
    m_previewModel = new ImportPreviewModel(m_preview);
    // Names are cached under table and code joined by a newline, so each code is read from the
    // database at most once per dialog; an empty name is cached too, so a code without a name is
    // not asked for again.
    m_previewModel->setNames([this](const QString& table, const QString& code) {
        const QString key = table + QLatin1Char('\n') + code;
        if (!m_names.contains(key)) {
            // Only "bmzd" is looked up by bmcode; every other table, "spzd" included, by headcode.
            const QString column = table == QLatin1String("bmzd") ? QStringLiteral("bmcode") : QStringLiteral("headcode");
            QString name;
            guarded(this, [&] {
                name = m_session.db_conn().scalar(QStringLiteral("SELECT name FROM %1 WHERE %2=?").arg(table, column), {code}).toString();
            });
            m_names.insert(key, name);
        }
        return m_names.value(key);
    });
    m_preview->setModel(m_previewModel);
    m_preview->verticalHeader()->hide();
    // Rows are one text line high plus 6 pixels.
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 6);
    m_preview->horizontalHeader()->setStretchLastSection(true);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grids->addWidget(m_preview, 1);
    outer->addLayout(grids, 1);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("LblSummary"));
    outer->addWidget(m_summary);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_import = new QPushButton(QStringLiteral("导入"), this);
    m_import->setObjectName(QStringLiteral("CmdImport"));
    m_goodRows = new QPushButton(QStringLiteral("只导入正确的行"), this);
    m_goodRows->setObjectName(QStringLiteral("CmdGoodRows"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("CmdCancel"));
    buttons->addWidget(m_import);
    buttons->addWidget(m_goodRows);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // Both buttons write the same plan: 导入 all of it, 只导入正确的行 only the rows that are not refused.
    connect(m_import, &QPushButton::clicked, this, [this] { importRows(false); });
    connect(m_goodRows, &QPushButton::clicked, this, [this] { importRows(true); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A change of 更新已有记录 can turn rows from refused to changed, so every row is checked again;
    // 只显示拒绝的行 only filters lines already planned.
    connect(m_update, &QCheckBox::toggled, this, [this] { check(); });
    connect(m_refusedOnly, &QCheckBox::toggled, this, [this] { showPlan(); });
    resize(980, 560);

    // The sheet box is still empty here, so the first read asks for an empty sheet name, and the
    // box then shows the sheet actually read, m_rows.sheet.
    readFile();
    m_sheet->blockSignals(true);
    m_sheet->addItems(m_rows.sheets);
    m_sheet->setCurrentText(m_rows.sheet);
    // A file with one sheet leaves the box disabled.
    m_sheet->setEnabled(m_rows.sheets.size() > 1);
    m_sheet->blockSignals(false);
    // Connected only after the box is filled, so filling it does not read the file a second time;
    // a new sheet discards the operator's mapping choices, since readFile maps headings anew.
    connect(m_sheet, &QComboBox::currentTextChanged, this, [this] {
        readFile();
        fillMapping();
        check();
    });
    fillMapping();
    check();
}

// Lines come in a fixed order: the failure, then one per missing column, then the rows. For 2
// missing columns and 3 rows whose second is refused with 2 errors, that is 6 lines, or 4 with
// refusedOnly (its two error lines after the two column lines).
void ImportPreviewModel::setPlan(const ImportPlan* plan, bool refusedOnly) {
    beginResetModel();
    m_plan = plan;
    m_lines.clear();
    if (plan) {
        if (plan->failure) m_lines << Line{0, 0, 0};
        for (int i = 0; i < plan->missing.size(); ++i) m_lines << Line{1, i, 0};
        // A refused row has a line for each refusal; the others one line (only these need be read).
        for (int r = 0; r < plan->rows.size(); ++r) {
            if (plan->rows.fate(r) != Fate::Refuse) {
                // An error of -1 marks a whole-row line.
                if (!refusedOnly) m_lines << Line{2, r, -1};
            } else
                for (int e = 0, n = int(plan->rows.at(r).errors.size()); e < n; ++e) m_lines << Line{2, r, e};
        }
    }
    endResetModel();
}

QStringList ImportPreviewModel::line(int row) const {
    // No plan or a row past the lines gives an empty list, so data returns an empty value.
    if (!m_plan || row < 0 || row >= m_lines.size()) return {};
    const Line& l = m_lines[row];
    if (l.kind == 0) return {QString(), QStringLiteral("拒绝"), QString(), QString(), m_plan->failure ? m_plan->failure->text : QString()};
    if (l.kind == 1) return {QString(), QStringLiteral("拒绝"), m_plan->missing[l.index], QString(), QStringLiteral("缺少必需的列")};
    const RowPlan p = m_plan->rows.at(l.index);
    if (l.error >= 0) {
        const RowError& e = p.errors[l.error];
        // Each error line carries its own row number, column, the value found and what was
        // expected.
        return {QStringLiteral("第 %1 行").arg(e.row), fateText(p.fate), e.column, e.value, e.expected};
    }
    // A row's changes are joined with a full-width semicolon into 说明.
    return {QStringLiteral("第 %1 行").arg(p.row), fateText(p.fate), QString(), shownCode(p), p.changes.join(QStringLiteral("；"))};
}

QString ImportPreviewModel::shownCode(const RowPlan& p) const {
    // A name is appended after a space only when it is not empty: store 01 named 总仓 and an unnamed
    // item A1 show as "01 总仓 / A1".
    auto withName = [](const QString& code, const QString& name) { return name.isEmpty() ? code : code + QLatin1Char(' ') + name; };
    const QString store = p.values.value(QStringLiteral("ckcode")), goods = p.values.value(QStringLiteral("headcode"));
    // A row holding both a store and a goods code is shown as an opening row; any other row shows
    // its own code and its "name" value.
    if (p.values.contains(QStringLiteral("ckcode")) && p.values.contains(QStringLiteral("headcode"))) {
        // An opening row: its store and goods item, named as the dictionaries name them.
        const QString s = withName(store, m_nameOf ? m_nameOf(QStringLiteral("bmzd"), store) : QString());
        const QString g = withName(goods, m_nameOf ? m_nameOf(QStringLiteral("spzd"), goods) : QString());
        return s + QStringLiteral(" / ") + g;
    }
    return withName(p.code, p.values.value(QStringLiteral("name")));
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // A column past the five texts gives an empty value.
    return line(index.row()).value(index.column());
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and other roles are left to the base class.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList titles{QStringLiteral("行"), QStringLiteral("处理"), QStringLiteral("列"), QStringLiteral("内容"),
                                    QStringLiteral("说明")};
    return titles.value(section);
}

void ImportDialog::readFile() {
    // The headings are among the first rows: the check reads the rest as it goes. Whatever the reading
    // throws stays here: the operator is told what is wrong with the file.
    Refusable<SheetRows> head;
    try {
        // On the first read the sheet box is still empty.
        head = readSheetHead(m_file, m_sheet->currentText());
    } catch (...) {
        // Any exception, not only std::exception, is turned into the file-unreadable refusal.
        head = refused(unreadableText(m_file));
    }
    m_readError = head.refusal;
    // The rows are taken even when refused, so the mapping below still has something to work on.
    m_rows = head.value;
    if (m_readError) {
        m_summary->setText(m_readError->text);
        msgBox(m_readError->text, MsgIcon::Critical, MsgButtons::Ok, this);
    }
    m_mapping = mapHeadings(m_kind, m_rows);
}

void ImportDialog::fillMapping() {
    const QList<ImportField>& fields = m_kind.fields;
    // Headings come from the row the mapping found them in; a row past the sheet gives no
    // headings, leaving only 不导入.
    const QStringList headings = m_rows.rows.value(m_mapping.headingRow);
    m_map->setRowCount(int(fields.size()));
    for (int f = 0; f < fields.size(); ++f) {
        // Required fields are marked with a trailing asterisk.
        auto* name = new QTableWidgetItem(fields[f].caption + (fields[f].required ? QStringLiteral(" *") : QString()));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_map->setItem(f, 0, name);
        auto* box = new QComboBox(m_map);
        box->setObjectName(QStringLiteral("CmbMap_%1").arg(f));
        // Each item's data is the sheet column index, -1 for 不导入; blank headings are not offered.
        box->addItem(QStringLiteral("（不导入）"), -1);
        for (int c = 0; c < headings.size(); ++c)
            if (!headings[c].trimmed().isEmpty()) box->addItem(headings[c].trimmed(), c);
        // A mapped column that is not offered falls back to the first item, 不导入.
        box->setCurrentIndex(std::max(0, box->findData(m_mapping.sheetColumn.value(f, -1))));
        connect(box, &QComboBox::currentIndexChanged, this, [this, f, box] {
            // The field's column is written into the mapping and every row is checked again with
            // it.
            m_mapping.sheetColumn[f] = box->currentData().toInt();
            check();
        });
        // setCellWidget deletes a box already in that cell, so a sheet change does not stack them.
        m_map->setCellWidget(f, 1, box);
    }
}

void ImportDialog::check() {
    ImportOptions options;
    options.update = m_update->isChecked();
    options.defaultStore = m_defaultStore;
    options.expectedRows = m_rows.expectedRows;
    m_previewModel->setPlan(nullptr);  // the plan is about to be replaced
    m_plan = ImportPlan{};
    // Without a readable head no row is checked; the plan holds only the failure.
    if (m_readError) {
        m_plan.failure = m_readError;
    } else {
        try {
            // Unlike readFile, the check reads every row of the sheet.
            m_plan = Importer(m_session, m_kind, options).check(fileRows(m_file, m_rows.sheet), m_mapping);
        } catch (const std::bad_alloc&) {
            m_plan = ImportPlan{};
            m_plan.failure = refused(unreadableText(m_file));
        } catch (const std::exception& e) {
            // The check could not go on (a temporary file that cannot be written): nothing can be imported,
            // and the summary says why.
            m_plan = ImportPlan{};
            m_plan.failure = refused(QString::fromUtf8(e.what()));
        }
    }
    showPlan();
    const int added = m_plan.count(Fate::Add), changed = m_plan.count(Fate::Change), refused = m_plan.count(Fate::Refuse);
    const int same = m_plan.count(Fate::Same);
    const int good = added + changed;
    if (m_plan.failure)
        m_summary->setText(m_plan.failure->text);
    else if (m_plan.missing.isEmpty())
        m_summary->setText(same == 0 ? QStringLiteral("新增 %1 条，修改 %2 条，拒绝 %3 条").arg(added).arg(changed).arg(refused)
                                     : QStringLiteral("新增 %1 条，修改 %2 条，不变 %3 条，拒绝 %4 条")
                                           .arg(added).arg(changed).arg(same).arg(refused));
    else
        m_summary->setText(QStringLiteral("缺少必需的列：%1").arg(m_plan.missing.join(QStringLiteral("、"))));
    const bool readable = m_plan.missing.isEmpty() && !m_plan.failure;
    // Example: 10 added, 0 changed and 2 refused leave 导入 off and 只导入正确的行 on; with no refused rows
    // only 导入 is on, and neither is on when nothing would be added or changed.
    m_import->setEnabled(readable && refused == 0 && good > 0);
    m_goodRows->setEnabled(readable && refused > 0 && good > 0);
}

// The plan's lines in the grid: the refused rows alone while there are some and 只显示拒绝的行 is on.
void ImportDialog::showPlan() {
    const bool anyRefused = m_plan.count(Fate::Refuse) > 0;
    m_refusedOnly->setEnabled(anyRefused);
    // With nothing refused every line is shown, whatever the box says.
    m_previewModel->setPlan(&m_plan, anyRefused && m_refusedOnly->isChecked());
    m_preview->resizeColumnsToContents();
}

void ImportDialog::importRows(bool goodRowsOnly) {
    try {
        // Options come from the boxes now; expectedRows is left at its default here.
        ImportOptions options;
        options.update = m_update->isChecked();
        options.defaultStore = m_defaultStore;
        // write fills m_written and returns a result only when the import did not go through; that
        // result is shown and the dialog stays open.
        if (auto r = Importer(m_session, m_kind, options).write(m_plan, goodRowsOnly, &m_written)) {
            msgBox(r->text, r->icon, MsgButtons::Ok, this);
            // What another operator changed meanwhile shows in the preview, checked again.
            check();
            return;
        }
    } catch (const std::exception& e) {
        msgBox(QString::fromUtf8(e.what()), MsgIcon::Critical, MsgButtons::Ok, this);
        return;
    }
    msgBox(QStringLiteral("已导入%1 %2 条").arg(m_kind.name).arg(m_written), MsgIcon::Information,
           MsgButtons::Ok, this);
    // Accepted only after a full write, which is what lets ImportAction::run call done.
    accept();
}

void ImportAction::attach(QAction* action, ChildWindow* window, const ImportKind& kind, std::function<QString()> defaultStore,
                          std::function<void()> done) {
    action->setText(QStringLiteral("导入"));
    action->setToolTip(QStringLiteral("数据导入"));
    action->setVisible(true);
    // The menu belongs to the window and is deleted with it.
    auto* menu = new QMenu(window);
    QAction* file = menu->addAction(QStringLiteral("数据导入…"));
    file->setObjectName(QStringLiteral("ImportFile"));
    QAction* templ = menu->addAction(QStringLiteral("导出模板…"));
    templ->setObjectName(QStringLiteral("ImportTemplate"));
    action->setMenu(menu);
    // kind is captured by reference and must outlive the window's connections; defaultStore is
    // asked at each click, not once at attach.
    auto run = [window, &kind, defaultStore, done] { ImportAction::run(window, kind, defaultStore ? defaultStore() : QString(), done); };
    // Both the key itself and the 数据导入… item start an import.
    QObject::connect(action, &QAction::triggered, window, run);
    QObject::connect(file, &QAction::triggered, window, run);
    QObject::connect(templ, &QAction::triggered, window, [window, &kind] { exportTemplate(window, kind); });
}

void ImportAction::run(ChildWindow* window, const ImportKind& kind, const QString& defaultStore,
                       const std::function<void()>& done) {
    // Refused before a file is chosen: nothing of it could go in.
    if (kind.refusal && !window->guardRule([&] { return kind.refusal(window->session().db_conn()); })) return;
    const QString file = Prompter::instance().openFileName(window, QStringLiteral("数据导入"),
                                                           QStringLiteral("Excel 工作簿或 CSV 文件 (*.xlsx *.csv)"));
    // An empty name means the prompt was cancelled.
    if (file.isEmpty()) return;
    ImportDialog dialog(window->session(), kind, file, defaultStore, window);
    // done runs only when rows were written and the dialog accepted.
    if (Prompter::instance().exec(dialog) == QDialog::Accepted && done) done();
}

void ImportAction::exportTemplate(ChildWindow* window, const ImportKind& kind) {
    // The proposed name is the kind's name plus 导入模板.xlsx in the home folder.
    const QString proposed = QDir::home().filePath(kind.name + QStringLiteral("导入模板.xlsx"));
    const QString file = Prompter::instance().saveFileName(window, QStringLiteral("导出模板"),
                                                           QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"), proposed);
    if (file.isEmpty()) return;
    // A refused template is shown; success says nothing.
    if (const std::optional<Refusal> refusal = writeImportTemplate(kind, file)) showRefusal(*refusal, window);
}

}  // namespace tv
