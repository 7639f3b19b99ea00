/*
 * Implements the export flow: create() or attach() wire a QAction with Ctrl+E to run(), which
 * proposes a file in the remembered folder named after the window's title, shows ExportDialog,
 * then builds the table with exportTableOf and writes it with exchange::writeTable under the
 * window's guard. The dialog keeps the file's extension and the type box in step, checks the
 * folder and overwriting in accept(), and stores folder, encoding and the open-after choice in
 * QSettings, which the next dialog and run() read back. run() reports the outcome in the main
 * window's status bar and opens the written file when asked.
 */
#include "widgets/exportaction.h"
#include "core/session/session.h"
#include "widgets/childwindow.h"
#include "widgets/exportsource.h"
#include "widgets/prompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

namespace tv {

const QString ExportAction::kCaption = QStringLiteral("数据导出");

namespace {

// Each call opens the same settings store, so the dialog's reads, accept()'s writes and run()'s
// folder lookup all share the keys under "export/".
QSettings settings() { return QSettings(QStringLiteral("Quillmere"), QStringLiteral("Quillmere")); }

// A file name made of the window's title: no separators or characters a desktop refuses.
QString fileNameOf(const QString& title) {
    // Whitespace is collapsed and then every space removed, so " Stock  list " becomes
    // "Stocklist"; a title left empty gets the default name.
    QString n = title.simplified();
    n.remove(QLatin1Char(' '));
    for (QChar c : QStringLiteral("/\\:*?\"<>|")) n.remove(c);
    return n.isEmpty() ? QStringLiteral("导出") : n;
}

}  // namespace

ExportDialog::ExportDialog(const QString& proposed, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Frm_export"));
    setWindowTitle(ExportAction::kCaption);
    m_file = new QLineEdit(proposed, this);
    m_file->setObjectName(QStringLiteral("TxtFile"));
    m_file->setMinimumWidth(360);
    auto* browse = new QPushButton(QStringLiteral("浏览(&B)…"), this);
    browse->setObjectName(QStringLiteral("CmdBrowse"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("CmbType"));
    m_type->addItem(QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
    m_type->addItem(QStringLiteral("CSV 文本 (*.csv)"), QStringLiteral("csv"));
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("CmbEncoding"));
    m_encoding->addItem(QStringLiteral("UTF-8（带签名）"), int(exchange::Encoding::Utf8));
    m_encoding->addItem(QStringLiteral("GB18030"), int(exchange::Encoding::Gb18030));
    m_open = new QCheckBox(QStringLiteral("导出后打开"), this);
    m_open->setObjectName(QStringLiteral("ChkOpen"));

    QSettings s = settings();
    // Any stored value other than "GB18030", including none, selects UTF-8 at index 0.
    m_encoding->setCurrentIndex(s.value(QStringLiteral("export/encoding")).toString() == QLatin1String("GB18030") ? 1 : 0);
    m_open->setChecked(s.value(QStringLiteral("export/open_after"), false).toBool());
    // The proposed name picks the starting type: a .csv name selects CSV, anything else the
    // workbook.
    m_type->setCurrentIndex(exchange::formatOf(proposed) == exchange::Format::Csv ? 1 : 0);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("文件(&F):"), fileRow);
    form->addRow(QStringLiteral("类型(&T):"), m_type);
    form->addRow(QStringLiteral("编码(&E):"), m_encoding);
    form->addRow(QString(), m_open);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("导出"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("CmdOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CmdCancel"));
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &ExportDialog::browse);
    // Connected after the starting indexes are set, so setting them fires nothing; the call below
    // then applies the type once.
    connect(m_type, &QComboBox::currentIndexChanged, this, &ExportDialog::typeChosen);
    connect(m_file, &QLineEdit::editingFinished, this, &ExportDialog::fileTyped);
    typeChosen();
}

QString ExportDialog::file() const { return m_file->text().trimmed(); }
exchange::Encoding ExportDialog::encoding() const { return exchange::Encoding(m_encoding->currentData().toInt()); }
bool ExportDialog::openAfter() const { return m_open->isChecked(); }

// The type follows a typed extension; a chosen type changes the file's extension.
void ExportDialog::fileTyped() {
    const exchange::Format f = exchange::formatOf(file());
    if (f == exchange::Format::Xlsx) m_type->setCurrentIndex(0);
    if (f == exchange::Format::Csv) m_type->setCurrentIndex(1);
}

void ExportDialog::typeChosen() {
    const QString ext = m_type->currentData().toString();
    // The encoding matters only for CSV; for a workbook the box is disabled but still read and
    // saved.
    m_encoding->setEnabled(ext == QLatin1String("csv"));
    QString f = file();
    if (f.isEmpty()) return;
    const QFileInfo fi(f);
    if (fi.suffix().toLower() == ext) return;
    // Example with type xlsx: "d:/out/list.csv" has the known suffix "csv", so base is
    // "d:/out/list" and the text becomes "d:/out/list.xlsx"; a name with an unknown suffix keeps
    // it, so "list.txt" becomes "list.txt.xlsx".
    const QString base = exchange::formatOf(f) == exchange::Format::Unknown ? f : f.left(f.size() - fi.suffix().size() - 1);
    m_file->setText(base + QLatin1Char('.') + ext);
}

void ExportDialog::browse() {
    const QString chosen = Prompter::instance().saveFileName(
        this, ExportAction::kCaption, QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文本 (*.csv)"), file());
    // A cancelled save dialog returns an empty name and leaves the field as it was.
    if (chosen.isEmpty()) return;
    m_file->setText(chosen);
    // fileTyped() first moves the type box to the chosen extension; typeChosen() is then called
    // directly because the box's signal does not fire when its index did not change.
    fileTyped();
    typeChosen();
}

void ExportDialog::accept() {
    const QString f = file();
    if (f.isEmpty()) {
        msgBox(QStringLiteral("请输入文件名！"), MsgIcon::Exclamation, MsgButtons::Ok, this);
        m_file->setFocus();
        return;
    }
    // A name without a known extension gets the selected type's extension first, so the folder and
    // overwrite checks look at the file that will be written; file() is read again for that
    // reason.
    if (exchange::formatOf(f) == exchange::Format::Unknown) typeChosen();
    const QFileInfo fi(file());
    // Only the folder's existence is checked; a missing folder is not created.
    if (!fi.absoluteDir().exists()) {
        msgBox(QStringLiteral("文件夹不存在：%1").arg(QDir::toNativeSeparators(fi.absolutePath())), MsgIcon::Exclamation,
               MsgButtons::Ok, this);
        m_file->setFocus();
        return;
    }
    // No is the default answer, and any answer but Yes keeps the dialog open for another name.
    if (fi.exists() && msgBox(QStringLiteral("%1 已存在，是否替换？").arg(QDir::toNativeSeparators(fi.absoluteFilePath())),
                              MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes)
        return;
    // The choices are stored only when the dialog is accepted, so cancelling keeps the previous
    // ones for next time.
    QSettings s = settings();
    s.setValue(QStringLiteral("export/folder"), fi.absolutePath());
    s.setValue(QStringLiteral("export/encoding"),
               encoding() == exchange::Encoding::Gb18030 ? QStringLiteral("GB18030") : QStringLiteral("UTF-8"));
    s.setValue(QStringLiteral("export/open_after"), openAfter());
    QDialog::accept();
}

QAction* ExportAction::create(ChildWindow* window, ExportSource* source, QToolBar* toolbar, const QString& key) {
    auto* a = new QAction(window->style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("导出"), window);
    a->setObjectName(key);
    if (toolbar) {
        QAction* quit = nullptr;
        // The last toolbar action named Quit or exit is the one kept; with none, insertAction with
        // nullptr appends the export at the end.
        for (QAction* t : toolbar->actions())
            if (t->objectName() == QLatin1String("Quit") || t->objectName() == QLatin1String("exit")) quit = t;
        toolbar->insertAction(quit, a);
    }
    attach(a, window, source);
    return a;
}

void ExportAction::attach(QAction* a, ChildWindow* window, ExportSource* source) {
    a->setVisible(true);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // The short-cut acts only while the focus is inside this window, so several open windows each
    // holding Ctrl+E do not clash.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setToolTip(QStringLiteral("数据导出 Ctrl+E"));
    window->addAction(a);
    // source is captured as a pointer and used on each trigger, so it must live as long as the
    // action can fire; the window as context drops the connection when the window is destroyed.
    QObject::connect(a, &QAction::triggered, window, [window, source] { run(window, source); });
}

ExportAction::Result ExportAction::run(ChildWindow* window, ExportSource* source) {
    Result result;
    Session& session = window->session();
    // Until an export has been accepted, the proposed folder is the user's documents folder.
    const QString folder = settings().value(QStringLiteral("export/folder"),
                                            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                               .toString();
    ExportDialog dialog(QDir(folder).filePath(fileNameOf(source->exportTitle()) + QStringLiteral(".xlsx")), window);
    // A cancelled dialog returns an empty Result: written false, no file and no status, so the
    // status bar is left alone.
    if (Prompter::instance().exec(dialog) != QDialog::Accepted) return result;
    result.file = QFileInfo(dialog.file()).absoluteFilePath();

    // Reading the rows can fail as well: guard shows that itself, and nothing is written.
    window->guard([&] {
        const exchange::ExportTable table = exportTableOf(*source, session);
        // Shown only when the export takes longer than half a second.
        QProgressDialog progress(QStringLiteral("正在导出 %1 行…").arg(table.rows), QStringLiteral("取消"), 0,
                                 std::max(1, table.rows), window);
        progress.setObjectName(QStringLiteral("Frm_exportProgress"));
        progress.setWindowTitle(kCaption);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        // Without these, reaching the maximum would hide or reset the dialog during writing; it
        // goes away when this scope ends.
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setValue(0);
        exchange::WriteOptions options;
        options.encoding = dialog.encoding();
        // The writer reports rows done; processing events lets the cancel button be clicked, and
        // returning false asks the writer to stop.
        options.progress = [&progress](int done, int) {
            progress.setValue(done);
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        };
        const Refusable<exchange::WriteOutcome> written = exchange::writeTable(table, result.file, options);
        // The writer's refusal is shown in a message box and becomes the status text as well; a
        // cancelled write leaves written false and no file claimed.
        if (!written) {
            msgBox(written.refusal->text, MsgIcon::Critical, MsgButtons::Ok, window);
            result.status = written.refusal->text;
        } else if (written.value == exchange::WriteOutcome::Cancelled) {
            result.status = QStringLiteral("导出已取消，未写入文件");
        } else {
            result.written = true;
            result.status = QStringLiteral("已导出 %1 行到 %2").arg(table.rows).arg(QDir::toNativeSeparators(result.file));
        }
    });
    // When the guard caught an exception the status is empty, so the status bar stays unchanged;
    // the error was already shown.
    if (auto* main = qobject_cast<QMainWindow*>(window->window()); main && !result.status.isEmpty())
        main->statusBar()->showMessage(result.status, 15000);
    // The file is opened with the desktop's default program only when it was written and the
    // operator asked for it.
    if (result.written && dialog.openAfter())
        QDesktopServices::openUrl(QUrl::fromLocalFile(result.file));
    return result;
}

}  // namespace tv
