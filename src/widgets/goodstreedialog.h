#pragma once
#include "widgets/pickdialog.h"
#include "widgets/pickresult.h"

#include <optional>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tv {

class Session;

// Form_spbmcz: the goods code hierarchy in the tree TreeView. Node keys are "cat" + headcode;
// only an active goods item can be chosen, OK on a category keeps the dialog open.
class GoodsTreeDialog : public PickDialog {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;           // "cat" + headcode
    static constexpr int PictureRole = Qt::UserRole + 1;   // "close", "open" or "zzbjimage"

    explicit GoodsTreeDialog(Session& session, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return m_tree; }
    QLineEdit* findBox() const { return m_find; }
    QTreeWidgetItem* node(const QString& key) const;  // by key, nullptr when absent
    const std::optional<PickResult>& choice() const { return m_choice; }

    void reject() override;

protected:
    void onOk() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void find();
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& code, const QString& text,
                             const QString& picture, const QString& selectedPicture);
    void setPicture(QTreeWidgetItem* item, const QString& picture);

    Session& m_session;
    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_find = nullptr;
    std::optional<PickResult> m_choice;
};

}  // namespace tv
