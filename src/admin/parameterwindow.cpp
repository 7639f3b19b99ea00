/*
 * Builds a top-level window listing the system parameters as rows of a grid inside a scroll area,
 * each row with a label, a value box and a description. Row 0 is built in the constructor with
 * design texts and id 0. loadParameters reuses it for the first parameter and adds a row for each
 * further one, so m_labels, m_boxes, m_descriptions and m_ids stay aligned by index.
 * saveParameters sends every row with a nonzero id to SystemParameterStore and shows its refusals.
 * It then refreshes the session's parameters and tells whether the company name has changed.
 */
#include "admin/parameterwindow.h"

#include "core/session/programfolder.h"
#include "core/session/session.h"
#include "widgets/childwindow.h"
#include "widgets/formhelpers.h"
#include "widgets/prompter.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tv {

const QString ParameterWindow::kCaption = QStringLiteral("参数设置");

ParameterWindow::ParameterWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session) {
    setObjectName(QStringLiteral("FrmstcsSET"));
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);

    // The background picture, when the program folder has one that can be read.
    const QPixmap back(QDir(programFolder()).filePath(QStringLiteral("back.wmf")));
    if (!back.isNull()) {
        QPalette pal = palette();
        pal.setBrush(QPalette::Window, QBrush(back));
        setPalette(pal);
        setAutoFillBackground(true);
    }

    auto* heading = new QLabel(kCaption, this);
    heading->setObjectName(QStringLiteral("Label1"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size:20px; font-weight:bold; color:#1b3f6e;"));

    auto* picture = new QScrollArea(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setWidgetResizable(true);
    auto* rows = new QWidget;
    m_rowsLayout = new QGridLayout(rows);
    m_rowsLayout->setContentsMargins(12, 12, 12, 12);
    m_rowsLayout->setHorizontalSpacing(10);
    m_rowsLayout->setVerticalSpacing(8);
    // The value column takes the spare width and is never narrower than 220.
    m_rowsLayout->setColumnStretch(1, 1);
    m_rowsLayout->setColumnMinimumWidth(1, 220);
    picture->setWidget(rows);

    m_save = new QPushButton(QStringLiteral("保存设置的参数"), this);
    m_save->setObjectName(QStringLiteral("Cmduser"));
    m_close = new QPushButton(QStringLiteral("关 闭"), this);
    m_close->setObjectName(QStringLiteral("Command1"));
    connect(m_save, &QPushButton::clicked, this, &ParameterWindow::saveParameters);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 10, 14, 12);
    lay->addWidget(heading);
    lay->addWidget(picture, 1);
    lay->addLayout(buttons);

    // The design row: shown with its design texts when there are no parameters.
    addRow(0);
    m_labels[0]->setText(QStringLiteral("标题"));
    m_boxes[0]->setText(QStringLiteral("1"));
    m_descriptions[0]->setText(QStringLiteral("说明"));
    // Id 0 marks this row as belonging to no parameter; loadParameters overwrites it when there is
    // a first parameter.
    m_ids.append(0);

    loadParameters();
    // A stretch row after the last one keeps the rows packed at the top. Example: 3 parameters use
    // rows 0 to 2, and row 3 stretches.
    m_rowsLayout->setRowStretch(m_boxes.size(), 1);
    resize(680, 420);
}

// The row's widgets are appended to the three lists; the caller must append the matching entry to
// m_ids.
void ParameterWindow::addRow(int i) {
    auto* label = new QLabel(m_rowsLayout->parentWidget());
    label->setObjectName(QStringLiteral("Labspzd_%1").arg(i));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* box = new QLineEdit(m_rowsLayout->parentWidget());
    box->setObjectName(QStringLiteral("Txtspzd_%1").arg(i));
    auto* description = new QLabel(m_rowsLayout->parentWidget());
    description->setObjectName(QStringLiteral("Labsm_%1").arg(i));
    description->setStyleSheet(QStringLiteral("color:#555;"));
    description->setWordWrap(true);
    m_rowsLayout->addWidget(label, i, 0);
    m_rowsLayout->addWidget(box, i, 1);
    m_rowsLayout->addWidget(description, i, 2);
    m_labels.append(label);
    m_boxes.append(box);
    m_descriptions.append(description);
}

void ParameterWindow::loadParameters() {
    guarded(this, [this] {
        SystemParameterStore store(m_session.db_conn());
        // ensureTable returns true when it had to create the table, and only then is the operator
        // told.
        if (store.ensureTable()) msgBox(QStringLiteral("系统参数表创建完成"), MsgIcon::Exclamation, MsgButtons::Ok, this);
        const QList<SystemParameter> params = store.load();
        for (int i = 0; i < params.size(); ++i) {
            // Row 0 already exists, so only later parameters add a row, with a placeholder id set
            // just below.
            if (i > 0) {
                addRow(i);
                m_ids.append(0);
            }
            const SystemParameter& p = params[i];
            m_labels[i]->setText(p.sm);
            // The company name as stored is kept, so saveParameters can tell whether it was
            // changed.
            if (p.sm.trimmed() == QStringLiteral("公司名称")) m_company = p.valuenr.trimmed();
            m_boxes[i]->setText(p.valuenr);
            // A password is typed, not shown.
            if (p.sm.trimmed() == QStringLiteral("存款口令")) m_boxes[i]->setEchoMode(QLineEdit::Password);
            // A yes/no parameter is a check box; it stores True or False as the box under it always did.
            if (isSwitchParameter(p.sm)) {
                QLineEdit* box = m_boxes[i];
                auto* check = new QCheckBox(QStringLiteral("是"), box->parentWidget());
                check->setObjectName(QStringLiteral("Chkspzd_%1").arg(i));
                // Checked only for a readable true text; "False" or text that is not a yes/no
                // value shows unchecked, and the hidden box keeps that text until the check box is
                // toggled.
                check->setChecked(isBoolText(p.valuenr) && textToBool(p.valuenr));
                connect(check, &QCheckBox::toggled, box,
                        [box](bool on) { box->setText(on ? QStringLiteral("True") : QStringLiteral("False")); });
                box->hide();
                // The check box goes into the same cell as the hidden box; what is saved is still
                // the box's text, which toggling sets.
                m_rowsLayout->addWidget(check, i, 1, Qt::AlignLeft);
            }
            m_ids[i] = p.id;
            if (p.hasToolTip) {
                m_boxes[i]->setToolTip(p.toolTipText);
                m_descriptions[i]->setText(p.toolTipText);
                m_descriptions[i]->show();
            } else {
                m_descriptions[i]->hide();
            }
        }
    });
}

void ParameterWindow::saveParameters() {
    QList<ParameterValue> values;
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_ids[i] == 0) continue;  // the design row stands for no parameter
        values.append({m_ids[i], m_labels[i]->text(), m_boxes[i]->text()});
    }
    QList<Refusal> refusals;
    // When the guard reports failure, nothing is refreshed and no message is shown.
    if (!guarded(this, [&] { refusals = SystemParameterStore(m_session.db_conn()).save(values); })) return;
    // Each refusal gets its own message, and the session refresh and closing message still follow.
    for (const Refusal& r : refusals) showRefusal(r, this);
    // The program keeps the values it started with; the session's copy follows the table.
    guarded(this, [this] { m_session.load_system_parameters(); });
    // The desktop shows the company name it started with: a new one is said to come at the next start.
    QString text = QStringLiteral("正确参数保存完成！");
    if (m_session.params.sys_company != m_company) {
        // Example: opened with 甲 and saved as 乙, the note names 乙; m_company then becomes 乙, so a
        // later save does not repeat it.
        m_company = m_session.params.sys_company;
        text += QStringLiteral("\n新的公司名称“%1”在下次启动程序后显示。").arg(m_company);
    }
    msgBox(text, MsgIcon::Exclamation, MsgButtons::Ok, this);
}

}  // namespace tv
