#pragma once
#include "exchange/exporttable.h"

#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolBar;

namespace tv {

class ChildWindow;
class ExportSource;

// The save dialog of 数据导出 (Frm_export): the file (TxtFile, 浏览… CmdBrowse), its type (CmbType: .xlsx or
// .csv), the CSV's encoding (CmbEncoding: UTF-8 or GB18030) and 导出后打开 (ChkOpen). OK is CmdOk.
class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(const QString& proposed, QWidget* parent = nullptr);

    QString file() const;
    exchange::Encoding encoding() const;
    bool openAfter() const;

    QLineEdit* fileBox() const { return m_file; }
    QComboBox* typeBox() const { return m_type; }
    QComboBox* encodingBox() const { return m_encoding; }
    QCheckBox* openBox() const { return m_open; }

    void accept() override;

private:
    void browse();
    void typeChosen();
    void fileTyped();

    QLineEdit* m_file;
    QComboBox* m_type;
    QComboBox* m_encoding;
    QCheckBox* m_open;
};

// 数据导出: the one action behind every window's export key and Ctrl+E. Asks for the file, writes the
// window's table (a progress dialog with 取消 when it takes a while), tells in the status bar where the file
// went and opens it when asked to.
class ExportAction {
public:
    static const QString kCaption;  // "数据导出"

    // The action of a window, with its objectName `key`, the caption 数据导出 and the short-cut Ctrl+E;
    // added to the toolbar (before its Quit or exit key) when one is given.
    static QAction* create(ChildWindow* window, ExportSource* source, QToolBar* toolbar = nullptr,
                           const QString& key = QStringLiteral("Export"));
    // Makes a window's own toolbar key (the dictionaries' "Go") the export: visible, Ctrl+E, runs it.
    static void attach(QAction* action, ChildWindow* window, ExportSource* source);

    struct Result {
        bool written = false;
        QString file;
        QString status;  // what the status bar says
    };
    // Runs the export of the window: dialog, writing, status, opening.
    static Result run(ChildWindow* window, ExportSource* source);
};

}  // namespace tv
