#pragma once
#include "widgets/childwindow.h"

class QBoxLayout;
class QLabel;
class QTableView;
class QVBoxLayout;

namespace tv {

class ActionTable;

// The frame of the result windows (query result, summary, stock balance and the lists to come): the
// toolbar Find (when the window computes), PrintView, print, Calc, Quit; the picture and the title above
// the window's own parts; shown maximised the first time it is shown in the work area; activated() when
// it becomes the active child window. Result windows are opened through the main window (WindowHost) so
// that its registry and its re-check of rights see them.
//
// A window on it calls buildFrame() in its constructor and adds its parts to the layout it returns.
class ResultFrame : public ChildWindow {
    Q_OBJECT
public:
    enum class Find { None, Shown };
    enum class Title { Centred, Left };

    ResultFrame(Session& session, const QString& name, const QString& caption, QWidget* parent = nullptr,
                Logging logging = Logging::Logged);

    // Runs a toolbar action by key ("Find", "PrintView", "print", "Calc", "Quit").
    void runAction(const QString& key);

    // Sets a result grid up: read-only, whole rows selected, alternating rows, no row numbers.
    static void setUpResultGrid(QTableView* grid);

    // The result window of that name and type left open beside the window opener (an earlier query form
    // opened it), or nullptr.
    template <class Result>
    static Result* openBeside(const QWidget* opener, const QString& name) {
        return static_cast<Result*>(findOpen(opener, name, Result::staticMetaObject));
    }
    // Shows the window for opener: a new one as the child window of that name through the main window
    // (its registry and re-check of rights see it), or in opener's work area; one already shown comes
    // forward maximised.
    void present(QWidget* opener, bool isNew, const QString& name);

protected:
    // The toolbar, the picture with the title beside it; returns the body layout for the window's parts.
    // A window that is an ExportSource gets the 数据导出 key (Ctrl+E) before Quit.
    QVBoxLayout* buildFrame(Find find, QLabel* title, Title placement);
    // The result windows' large title ("Label1") for buildFrame.
    QLabel* titleLabel(const QString& text);
    // Find: computes the result; print(1) previews, print(2) prints.
    virtual void find() {}
    virtual void print(int how) = 0;
    void showEvent(QShowEvent* e) override;

private:
    static ResultFrame* findOpen(const QWidget* opener, const QString& name, const QMetaObject& type);

    ActionTable* m_actions = nullptr;
    bool m_maximised = false;
};

}  // namespace tv
