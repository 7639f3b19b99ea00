/*
 * Shows the recovery sheet for a database file's key and lets the operator print or save it. The
 * same dialog can also replace the key. The sheet text is rebuilt from file, key and today's date
 * each time it is shown, printed or saved. m_kept records whether the current key's sheet has been
 * printed or saved, and reject uses it in NewDatabase use to question closing. The static
 * changeKey and askKey work without a dialog instance; change() reuses changeKey and then treats
 * the new key like a new database's.
 */
#include "shell/databasekeydialog.h"

#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "core/session/oplog.h"
#include "core/session/session.h"
#include "printing/planprint.h"
#include "printing/recoverysheetprint.h"
#include "store/dberror.h"
#include "store/privatefile.h"
#include "widgets/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

DatabaseKeyDialog::DatabaseKeyDialog(const QString& file, const QString& key, Use use, Session* session, QWidget* parent)
    : QDialog(parent), m_file(file), m_key(key), m_use(use), m_session(session) {
    setObjectName(QStringLiteral("frmDatabaseKey"));
    setWindowTitle(QStringLiteral("数据库密钥"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lblSheet"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text);
    m_keyLabel = new QLabel(this);
    m_keyLabel->setObjectName(QStringLiteral("lblKey"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(14);
    mono.setBold(true);
    m_keyLabel->setFont(mono);
    m_keyLabel->setAlignment(Qt::AlignCenter);
    m_keyLabel->setFrameShape(QFrame::Box);
    m_keyLabel->setMargin(12);
    m_keyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_keyLabel);
    m_after = new QLabel(this);
    m_after->setObjectName(QStringLiteral("lblAfter"));
    m_after->setWordWrap(true);
    layout->addWidget(m_after);

    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    connect(button("cmdPrint", QStringLiteral("打印(&P)")), &QPushButton::clicked, this, &DatabaseKeyDialog::print);
    connect(button("cmdSave", QStringLiteral("保存为文件(&S)")), &QPushButton::clicked, this, &DatabaseKeyDialog::save);
    // The change button exists only in Review use and only when there is a session to change the
    // key of.
    if (use == Use::Review && session)
        connect(button("cmdChange", QStringLiteral("更换密钥(&K)")), &QPushButton::clicked, this, &DatabaseKeyDialog::change);
    row->addStretch(1);
    connect(button("cmdClose", QStringLiteral("关闭(&C)")), &QPushButton::clicked, this, &DatabaseKeyDialog::reject);
    layout->addLayout(row);
    setMinimumWidth(640);
    showSheet();
}

void DatabaseKeyDialog::showSheet() {
    // The date passed in is today's, so the sheet on screen carries the date of display.
    const DatabaseKeys::Sheet sheet = DatabaseKeys::sheet(m_file, m_key, QDate::currentDate());
    // Every line is HTML-escaped because the <b> and <br> make the label render rich text, and
    // stray markup characters in the sheet would otherwise be interpreted.
    QStringList lines{QStringLiteral("<b>%1</b>").arg(sheet.title.toHtmlEscaped())};
    for (const QString& l : sheet.before) lines << l.toHtmlEscaped();
    m_text->setText(lines.join(QStringLiteral("<br>")));
    const QStringList groups = sheet.key.split(' ');
    // A key of exactly 16 space-separated groups is shown as two lines of 8 groups each. Any other
    // shape is shown as one line, as it stands.
    m_keyLabel->setText(groups.size() == 16 ? groups.mid(0, 8).join(' ') + '\n' + groups.mid(8).join(' ') : sheet.key);
    m_after->setText(sheet.after.join('\n').trimmed());
}

void DatabaseKeyDialog::print() {
    // The sheet is marked as kept only when printPlan reports that it printed.
    if (report::printPlan(report::recoverySheetPlan(DatabaseKeys::sheet(m_file, m_key, QDate::currentDate())), this))
        m_kept = true;
}

void DatabaseKeyDialog::save() {
    const QFileInfo db(m_file);
    const QString proposed = QDir::home().filePath(db.completeBaseName() + QStringLiteral("-密钥恢复单.txt"));
    const QString target = Prompter::instance().saveFileName(this, QStringLiteral("保存密钥恢复单"),
                                                             QStringLiteral("文本文件 (*.txt)"), proposed);
    if (target.isEmpty()) return;
    // The folders are compared, not the names. Saving beside the data file asks first, and only an
    // explicit Yes goes on; the default answer is No.
    if (QFileInfo(target).absolutePath() == db.absolutePath()) {
        if (msgBox(QStringLiteral("恢复单和数据文件放在同一个文件夹里，拿到文件夹的人就能打开数据。仍要保存在这里吗？"),
                   MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes)
            return;
    }
    try {
        privatefile::write(target, DatabaseKeys::sheet(m_file, m_key, QDate::currentDate()).text().toUtf8());
    } catch (const DbError& e) {
        msgBox(QStringLiteral("密钥恢复单未能保存：%1").arg(e.message()), MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    m_kept = true;
    msgBox(QStringLiteral("密钥恢复单已保存：%1\n请把它复制到安全的地方（例如 U 盘），不要和数据文件放在一起。")
               .arg(QDir::toNativeSeparators(target)),
           MsgIcon::Information, MsgButtons::Ok, this);
}

void DatabaseKeyDialog::change() {
    // When there is no session, or changeKey declines or is refused, the dialog keeps its current
    // key and state.
    if (!m_session || !changeKey(*m_session, this)) return;
    // The key is read back from the keys kept for the file rather than taken from the change call.
    m_key = DatabaseKeys::kept(m_file);
    m_kept = false;
    m_use = Use::NewDatabase;  // the new key's sheet is not yet printed or saved
    showSheet();
}

void DatabaseKeyDialog::reject() {
    // The check applies only while the shown key's sheet is unkept in NewDatabase use. Esc and the
    // window's close button reach this override too, so every way of closing is asked. Any answer
    // but Yes keeps the dialog open.
    if (m_use == Use::NewDatabase && !m_kept &&
        msgBox(QStringLiteral("密钥恢复单还没有打印或保存。没有它，备份或复制到别的电脑上的数据文件都无法打开。\n确实不打印也不保存就关闭吗？"),
               MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes)
        return;
    QDialog::reject();
}

bool DatabaseKeyDialog::changeKey(Session& session, QWidget* parent, bool ask) {
    // The refusals come first, server-hosted and then read-only, so the operator is asked nothing
    // when the change could not happen.
    if (!session.db_server.isEmpty()) {
        msgBox(QStringLiteral("服务器上的数据库没有本机密钥：它的访问由服务器管理。"), MsgIcon::Information, MsgButtons::Ok, parent);
        return false;
    }
    if (session.isReadOnly()) {
        msgBox(QStringLiteral("数据文件只读，不能更换密钥。"), MsgIcon::Exclamation, MsgButtons::Ok, parent);
        return false;
    }
    if (ask && msgBox(QStringLiteral("将为数据文件生成新的随机密钥，并用它重新加密整个文件。\n"
                              "更换前请关闭其他电脑上正在使用这个数据文件的程序；更换之前的备份仍用原来的密钥打开。\n"
                              "是否现在更换？"),
               MsgIcon::Question, MsgButtons::YesNo, parent, MsgResult::No) != MsgResult::Yes)
        return false;
    const QString file = AppSettings::databaseFile(session.db_path, session.db_name);
    // An engaged Refusal means the key was not changed; its text is shown to the operator.
    if (const std::optional<Refusal> refusal = DatabaseKeys::change(session.db_conn(), file, DatabaseKeys::generate())) {
        msgBox(QStringLiteral("密钥未更换：%1").arg(refusal->text), MsgIcon::Exclamation, MsgButtons::Ok, parent);
        return false;
    }
    // Only a completed change is written to the operator log.
    log_action(session, QStringLiteral("更换数据库密钥"));
    return true;
}

QString DatabaseKeyDialog::askKey(const QString& file, int attempt, QWidget* parent) {
    // From the second attempt on, the prompt first says that the previous key failed.
    const QString prompt =
        (attempt > 1 ? QStringLiteral("输入的密钥不能打开这个数据文件。\n") : QString()) +
        QStringLiteral("数据文件 %1 不能用本机保存的密钥打开（它可能来自别的电脑，或密钥已更换）。\n"
                       "请输入它的密钥恢复单上的密钥（空格可以不输）：")
            .arg(QDir::toNativeSeparators(file));
    bool ok = false;
    const QString typed = Prompter::instance().inputText(parent, prompt, QString(), &ok, QStringLiteral("数据库密钥"));
    // Cancelling, or typing only whitespace, gives an empty string. Any other input is passed
    // through DatabaseKeys::fromTyped before it is returned.
    return ok && !typed.trimmed().isEmpty() ? DatabaseKeys::fromTyped(typed) : QString();
}

}  // namespace tv
