/*
 * Builds the location dialog with a data-file row and a server row, and shows only the row of the
 * checked engine radio. A stored change goes through choose(): it writes the settings, raises
 * programEndRequested and ends with Chosen (2). Plain accept() means nothing changed. Reject
 * raises programEndRequested through the rejected signal. m_engine starts as the stored engine,
 * and confirm() compares against it when the file radio is checked.
 */
#include "shell/locationdialog.h"

#include "core/session/appsettings.h"
#include "core/session/passwordvault.h"
#include "core/session/serverdatabase.h"
#include "widgets/picture.h"
#include "widgets/prompter.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv {

// The engine is read from the settings here so confirm() can tell a switch back from the server.
LocationDialog::LocationDialog(const QString& path, const QString& data, const QString& reason, QWidget* parent)
    : QDialog(parent), m_path(path), m_data(data), m_engine(AppSettings::databaseEngine()) {
    setObjectName(QStringLiteral("Frm_pathset"));
    setWindowTitle(QStringLiteral("设置数据文件"));

    m_fileChoice = new QRadioButton(QStringLiteral("数据文件(&F)"), this);
    m_fileChoice->setObjectName(QStringLiteral("optFile"));
    m_serverChoice = new QRadioButton(QStringLiteral("数据库服务器(&S)"), this);
    m_serverChoice->setObjectName(QStringLiteral("optServer"));
    auto* choice = new QButtonGroup(this);
    choice->addButton(m_fileChoice);
    choice->addButton(m_serverChoice);
    (m_engine == AppSettings::Engine::Server ? m_serverChoice : m_fileChoice)->setChecked(true);

    m_serverRow = new QWidget(this);
    auto* serviceLabel = new QLabel(QStringLiteral("服务名:"), m_serverRow);
    serviceLabel->setObjectName(QStringLiteral("Label2"));
    // A stored text that carries a password (edited by hand) is not shown again: the box starts empty.
    const QString stored = AppSettings::databaseService();
    m_service = new QLineEdit(ServerDatabase::checkText(stored) ? QString() : stored, m_serverRow);
    m_service->setObjectName(QStringLiteral("txtService"));
    m_service->setPlaceholderText(QStringLiteral("例如 stock"));
    serviceLabel->setBuddy(m_service);
    auto* passwordLabel = new QLabel(QStringLiteral("口令:"), m_serverRow);
    passwordLabel->setObjectName(QStringLiteral("Label3"));
    m_password = new QLineEdit(m_serverRow);
    m_password->setObjectName(QStringLiteral("txtServerPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("不填则用 ~/.pgpass"));
    passwordLabel->setBuddy(m_password);
    // Without a keyring there is nowhere safe to keep a typed password: no box.
    const bool keyring = PasswordVault::instance() != nullptr;
    passwordLabel->setVisible(keyring);
    m_password->setVisible(keyring);
    // What the two boxes take, in full (a placeholder this long would be cut off).
    auto* serverHint = new QLabel(keyring ? QStringLiteral("服务名是 pg_service.conf 中的一节；口令存入桌面钥匙环，不填则用 ~/.pgpass。")
                                          : QStringLiteral("服务名是 pg_service.conf 中的一节；口令放在 ~/.pgpass。"),
                                  m_serverRow);
    serverHint->setObjectName(QStringLiteral("lblServerHint"));
    serverHint->setWordWrap(true);
    serverHint->setStyleSheet(QStringLiteral("color:#44546a;"));
    auto* serverLine = new QHBoxLayout;
    serverLine->addWidget(serviceLabel);
    serverLine->addWidget(m_service, 2);
    serverLine->addWidget(passwordLabel);
    serverLine->addWidget(m_password, 1);
    auto* serverLay = new QVBoxLayout(m_serverRow);
    serverLay->setContentsMargins(0, 0, 0, 0);
    serverLay->addLayout(serverLine);
    serverLay->addWidget(serverHint);
    // 报表服务器: with a list of hosts the reports read from a standby, and long reports never slow the saves.
    m_reportStandby = new QCheckBox(QStringLiteral("报表在备用服务器上查询(&R)"), m_serverRow);
    m_reportStandby->setObjectName(QStringLiteral("chkReportStandby"));
    m_reportStandby->setChecked(AppSettings::reportsOnStandby());
    m_reportStandby->setToolTip(QStringLiteral("服务名里写了几台服务器（host=主,备）时，查询、汇总、库存和检查在备用服务器上做"));
    serverLay->addWidget(m_reportStandby);

    m_fileRow = new QWidget(this);
    auto* label = new QLabel(QStringLiteral("选择路径:"), m_fileRow);
    label->setObjectName(QStringLiteral("Label1"));
    m_text = new QLineEdit(m_fileRow);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setMinimumWidth(340);
    // Filled only when a location is stored, with the text AppSettings::databaseFile builds from
    // folder and name. The box is never read back: only browse() changes the location.
    if (path != QLatin1String(AppSettings::kUnset)) m_text->setText(AppSettings::databaseFile(path, data));
    auto* browse = new QToolButton(m_fileRow);
    browse->setObjectName(QStringLiteral("cmdBrowse"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("选择数据文件"));

    m_reason = new QLabel(reason, this);
    m_reason->setObjectName(QStringLiteral("lblReason"));
    m_reason->setStyleSheet(QStringLiteral("color:#a01c1c;"));
    // An empty reason, the default argument, hides the line.
    m_reason->setVisible(!reason.isEmpty());

    auto* ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    // Not auto-default, so Enter never falls on the button that ends the program.
    close->setAutoDefault(false);

    connect(browse, &QToolButton::clicked, this, &LocationDialog::browse);
    connect(ok, &QPushButton::clicked, this, &LocationDialog::confirm);
    // Both radios share one exclusive group, so the file radio toggles on every switch and one
    // connection covers both directions.
    connect(m_fileChoice, &QRadioButton::toggled, this, &LocationDialog::showEngine);
    // "关闭(&C)" and Esc end the program.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, &LocationDialog::programEndRequested);

    auto* engines = new QHBoxLayout;
    engines->addWidget(m_fileChoice);
    engines->addWidget(m_serverChoice);
    engines->addStretch();
    auto* row = new QHBoxLayout(m_fileRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(m_text, 1);
    row->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 24, 24, 18);
    lay->addLayout(engines);
    lay->addWidget(m_fileRow);
    lay->addWidget(m_serverRow);
    lay->addWidget(m_reason);
    lay->addStretch();
    lay->addLayout(buttons);
    // At least 520 by 170, larger if the contents need it.
    resize(sizeHint().expandedTo(QSize(520, 170)));
    // A missing or unreadable picture leaves the plain background.
    m_picture = Picture::load(QStringLiteral("backvelk.wmf"));
    // Called once by hand because toggled fires only on later changes; this hides the row of the
    // unchecked engine.
    showEngine();
}

void LocationDialog::showEngine() {
    const bool server = m_serverChoice->isChecked();
    m_fileRow->setVisible(!server);
    m_serverRow->setVisible(server);
}

void LocationDialog::choose(AppSettings::Engine engine, const QString& service) {
    // Settings first, then m_engine, so engine() reports the switch.
    AppSettings::setDatabaseEngine(engine, service);
    m_engine = engine;
    emit programEndRequested();
    // done() with 2 emits neither accepted nor rejected, so programEndRequested is emitted by hand
    // just above; exec() then returns 2.
    done(Chosen);
}

void LocationDialog::confirm() {
    if (m_serverChoice->isChecked()) {
        // Nothing is stored before the server answered and the database proved to be ours.
        const QString service = m_service->text().trimmed();
        // Without a keyring the hidden box is ignored and an empty password is tested.
        const QString password = PasswordVault::instance() ? m_password->text() : QString();
        // A refusal leaves the dialog open with nothing stored.
        if (auto refusal = ServerDatabase::test(service, password)) {
            showRefusal(*refusal, this, m_service);
            return;
        }
        if (!password.isEmpty()) {
            // The keyring write comes only after the test passed. If it fails, nothing else is
            // stored either and the dialog stays open.
            if (const std::optional<Refusal> refusal = PasswordVault::instance()->write(service, password)) {
                msgBox(QStringLiteral("口令未能存入桌面钥匙环：%1").arg(refusal->text), MsgIcon::Exclamation,
                       MsgButtons::Ok, this);
                return;
            }
            // The box is cleared once the password sits in the keyring.
            m_password->clear();
        }
        // The standby choice is stored only here, after the connection test and any password write
        // succeeded.
        AppSettings::setReportsOnStandby(m_reportStandby->isChecked());
        choose(AppSettings::Engine::Server, service);
        return;
    }
    // Back from the server to the file stored before.
    if (m_engine == AppSettings::Engine::Server) {
        choose(AppSettings::Engine::File);
        return;
    }
    // File radio with the file engine already stored: the dialog ends Accepted (1) with no change,
    // and programEndRequested is not raised.
    accept();
}

QString LocationDialog::reason() const { return m_reason->text(); }

QString LocationDialog::fileFilter() { return QStringLiteral("数据文件 (*.db *.mdb *.bak);;所有文件 (*)"); }

void LocationDialog::browse() {
    const QString file = Prompter::instance().openFileName(this, windowTitle(), fileFilter());
    // An empty name, from a cancelled file prompt, changes nothing.
    if (file.isEmpty()) return;
    const QFileInfo fi(file);
    // E.g. /home/u/stock.db gives path "/home/u/" and data "stock.db". The slash is added only
    // when absolutePath lacks one; for a file at the root it is already "/".
    m_path = fi.absolutePath().trimmed();
    if (!m_path.endsWith('/')) m_path += '/';
    m_data = fi.fileName();
    m_text->setText(fi.absoluteFilePath());
    // The location is stored and choose() sets the engine to File. Picking a file therefore ends
    // the program even when the file engine was already in use.
    AppSettings::setLocation(m_path, m_data);
    choose(AppSettings::Engine::File);
}

void LocationDialog::paintEvent(QPaintEvent* event) {
    // The picture is stretched over the whole dialog and painted before the base class paint.
    if (!m_picture.isNull()) {
        QPainter p(this);
        p.drawPixmap(rect(), m_picture);
    }
    QDialog::paintEvent(event);
}

}  // namespace tv
