#pragma once
#include "core/admin/systemparameterstore.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QGridLayout;

namespace tv {

class Session;

// The system parameter window FrmstcsSET: one row (name, value, description) per parameter of kind
// "st", built when the window opens; saving writes the values. A top-level window of its own, not a
// child of the main window, and not recorded in the operator log. The values reach the program at its
// next start; the session's copy is refreshed at once.
class ParameterWindow : public QWidget {
    Q_OBJECT
public:
    static const QString kCaption;  // "参数设置"

    explicit ParameterWindow(Session& session, QWidget* parent = nullptr);

    // Rows shown (the design row counts when there are no parameters).
    int rowCount() const { return m_boxes.size(); }
    QLineEdit* valueBox(int i) const { return m_boxes.value(i); }
    // "保存设置的参数": stores the values, refusing empty ones and switches start-up cannot read.
    void saveParameters();

private:
    void loadParameters();
    void addRow(int i);

    Session& m_session;
    QGridLayout* m_rowsLayout;
    QList<QLabel*> m_labels;
    QList<QLineEdit*> m_boxes;
    QList<QLabel*> m_descriptions;
    QList<qint64> m_ids;  // 0 = the design row, which belongs to no parameter
    QPushButton* m_save;
    QPushButton* m_close;
    QString m_company;  // the company name as stored when the window opened or last saved
};

}  // namespace tv
