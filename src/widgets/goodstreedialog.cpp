/*
 * Shows the goods code hierarchy as a tree and lets the operator pick one active goods item from
 * it. load puts the top entries at the root, then hangs each lower entry under the node whose code
 * is its prefix, with the prefix length summed from the session's spkm_struct. Node keys ("cat" +
 * code) are kept in KeyRole so that find and onOk can map between nodes and codes. Typing on the
 * tree or in the find box runs findGoodsForQuery and moves to the first match; onOk accepts only
 * when activeGoods returns a goods item for the node's code.
 */
#include "widgets/goodstreedialog.h"

#include "widgets/formhelpers.h"
#include "core/terms/goodstree.h"
#include "core/session/programfolder.h"
#include "core/session/session.h"
#include "core/vouchers/voucherlookup.h"
#include "widgets/prompter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

// The node pictures: a file "<key>.bmp"/".gif"/".png" in the program folder, else a small drawn icon.
QIcon picture(const QString& key) {
    // Lives for the whole program: each key is loaded or drawn once, so a picture file changed
    // later is not read again.
    static QHash<QString, QIcon> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    QPixmap pm;
    // The first extension whose file exists and loads wins, tried in the order bmp, gif, png.
    for (const char* ext : {".bmp", ".gif", ".png"}) {
        const QString f = programFolder() + '/' + key + QLatin1String(ext);
        if (QFileInfo::exists(f) && pm.load(f)) break;
    }
    if (pm.isNull()) {
        pm = QPixmap(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(120, 90, 20));
        // Three drawn pictures: the leaf sheet for "zzbjimage", an open folder for "open", and a
        // closed folder for any other key, "close" among them.
        if (key == QLatin1String("zzbjimage")) {
            // A leaf: a small sheet of paper.
            p.setBrush(Qt::white);
            p.setPen(QColor(60, 60, 60));
            p.drawRect(3, 1, 10, 14);
            p.drawLine(5, 5, 11, 5);
            p.drawLine(5, 8, 11, 8);
            p.drawLine(5, 11, 9, 11);
        } else if (key == QLatin1String("open")) {
            p.setBrush(QColor(250, 215, 110));
            p.drawRect(1, 3, 6, 3);
            p.drawRect(1, 5, 12, 9);
            p.setBrush(QColor(255, 235, 160));
            p.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(13, 14), QPoint(1, 14)}));
        } else {
            p.setBrush(QColor(235, 190, 80));
            p.drawRect(1, 3, 6, 3);
            p.drawRect(1, 5, 14, 9);
        }
    }
    // Loaded and drawn pictures are cached alike.
    QIcon icon(pm);
    cache.insert(key, icon);
    return icon;
}

}  // namespace

GoodsTreeDialog::GoodsTreeDialog(Session& session, QWidget* parent)
    : PickDialog(QStringLiteral("Form_spbmcz"), QStringLiteral("商品编码参考"), parent), m_session(session) {
    // 查找: a barcode scanned or a code, short code or name typed here (or typed on the tree) finds the
    // goods item; one that is found alone is chosen at once.
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("txtFind"));
    m_find->setPlaceholderText(QStringLiteral("查找：扫描条码或输入编码、简码、名称"));
    m_find->installEventFilter(this);
    contentLayout()->addWidget(m_find);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    contentLayout()->addWidget(m_tree);
    m_tree->setFocus();  // the keys move through the tree, Enter chooses
    resize(420, 400);
    // OK stays off until a node is clicked, found or made current at open.
    okButton()->setEnabled(false);

    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        setPicture(item, QStringLiteral("open"));
        okButton()->setEnabled(true);
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem*) {
        // The current item, not necessarily the one expanded, gets the open picture.
        if (QTreeWidgetItem* sel = m_tree->currentItem()) setPicture(sel, QStringLiteral("open"));
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A category double-clicked keeps the dialog open, because onOk chooses only goods items.
        setPicture(item, QStringLiteral("close"));
        onOk();
    });
    // The filter sees Enter and typed characters before the tree handles them.
    m_tree->installEventFilter(this);
    load();
    // The first node is chosen at open, so that Enter takes what is highlighted.
    if (QTreeWidgetItem* first = m_tree->topLevelItem(0)) {
        m_tree->setCurrentItem(first);
        okButton()->setEnabled(true);
    }
}

QTreeWidgetItem* GoodsTreeDialog::addNode(QTreeWidgetItem* parent, const QString& code, const QString& text,
                                          const QString& pictureKey, const QString& selectedPicture) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, text);
    // The key holds the code as passed in; onOk later strips the "cat" prefix with mid(3).
    item->setData(0, KeyRole, QStringLiteral("cat") + code);
    QIcon icon = picture(pictureKey);
    // The normal state shows pictureKey and the selected state selectedPicture.
    icon.addPixmap(picture(selectedPicture).pixmap(16, 16), QIcon::Selected);
    item->setIcon(0, icon);
    item->setData(0, PictureRole, pictureKey);
    return item;
}

void GoodsTreeDialog::setPicture(QTreeWidgetItem* item, const QString& key) {
    if (!item) return;
    item->setData(0, PictureRole, key);
    // The icon is replaced by one holding only this picture, so the separate selected-state
    // picture set by addNode is no longer present.
    item->setIcon(0, picture(key));
}

QTreeWidgetItem* GoodsTreeDialog::node(const QString& key) const {
    // A depth-first walk over every item that returns the first match.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, KeyRole).toString() == key) return *it;
    return nullptr;
}

void GoodsTreeDialog::load() {
    try {
        Connection& db = m_session.db_conn();
        QHash<QString, QTreeWidgetItem*> byKey;
        for (const GoodsTreeEntry& e : goodsTreeTop(db))
            byKey.insert(QStringLiteral("cat") + e.headcode.trimmed(),
                         addNode(nullptr, e.headcode, e.spjm + ' ' + e.name, QStringLiteral("close"),
                                 QStringLiteral("open")));
        // When spkm_struct is empty (value gives 0) or its first entry is below 2, only the top
        // level is loaded.
        if (m_session.spkm_struct.value(0) < 2) return;
        for (const GoodsTreeEntry& e : goodsTreeLower(db)) {
            int len = 0;
            // The parent's code length is the sum of spkm_struct[1] through [level-1], skipping
            // indices past the end. For example, with {3,2,2,3} a level-3 entry sums 2+2=4, so the
            // parent of "010203" is "0102".
            for (int i = 1; i <= e.level - 1 && i < m_session.spkm_struct.size(); ++i) len += m_session.spkm_struct[i];
            const QString parentKey = QStringLiteral("cat") + e.headcode.left(len).trimmed();
            // A parent must already have been added; one that only comes later in the list counts
            // as missing.
            QTreeWidgetItem* parent = byKey.value(parentKey);
            if (!parent) {
                // The nodes added so far stay in the tree.
                show_error(-1, QStringLiteral("商品编码 ") + e.headcode + QStringLiteral(" 的上级编码不存在"), this);
                return;
            }
            // A leaf shows the paper picture in both states, while a category switches between
            // closed and open.
            QTreeWidgetItem* item =
                e.leaf ? addNode(parent, e.headcode, e.spjm + QStringLiteral("  ") + e.name,
                                 QStringLiteral("zzbjimage"), QStringLiteral("zzbjimage"))
                       : addNode(parent, e.headcode, e.spjm + QStringLiteral("   ") + e.name, QStringLiteral("close"),
                                 QStringLiteral("open"));
            // Registered so that its own children can find it.
            byKey.insert(QStringLiteral("cat") + e.headcode.trimmed(), item);
        }
    } catch (const std::exception& e) {
        // Any failure, from db_conn among them, is shown and the tree keeps what was added.
        show_error(e, this);
    }
}

void GoodsTreeDialog::onOk() {
    QTreeWidgetItem* item = m_tree->currentItem();
    // With no current node nothing happens and the dialog stays open.
    if (!item) return;
    const QString code = item->data(0, KeyRole).toString().mid(3);
    try {
        const std::optional<ActiveGoods> goods = activeGoods(m_session.db_conn(), code);
        if (!goods) {
            // A category: only goods items can be chosen; the tree stays open.
            m_choice.reset();
            return;
        }
        // The choice carries the code together with the goods item's name, unit and price.
        m_choice = PickResult{code, goods->name, goods->unit, goods->price};
        accept();
    } catch (const std::exception& e) {
        // On a failure the dialog stays open and m_choice is left as it was.
        show_error(e, this);
    }
}

void GoodsTreeDialog::reject() {
    // After Cancel, choice() is empty.
    m_choice.reset();
    PickDialog::reject();
}

void GoodsTreeDialog::find() {
    const QString text = m_find->text().trimmed();
    // Enter on an empty box acts as OK on the current node.
    if (text.isEmpty()) {
        onOk();
        return;
    }
    try {
        const RecordSet found = findGoodsForQuery(m_session.db_conn(), text);
        // Only the first row's headcode is looked for in the tree; a code with no node is reported
        // as not found.
        QTreeWidgetItem* item = found.isEmpty() ? nullptr : node(QStringLiteral("cat") + found.value(0, QStringLiteral("headcode")).toString());
        if (!item) {
            msgBox(QStringLiteral("无符合条件记录"), MsgIcon::Exclamation, MsgButtons::Ok, this);
            // The text is selected, so the next typing replaces it.
            m_find->selectAll();
            return;
        }
        // Every ancestor is expanded so the node can be seen.
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
        m_tree->setCurrentItem(item);
        m_tree->scrollToItem(item);
        okButton()->setEnabled(true);
        // A single match is chosen at once, though a category still leaves the dialog open.
        if (found.rowCount() == 1) {
            onOk();
            return;
        }
        m_tree->setFocus();  // several: the operator moves among them and chooses
    } catch (const std::exception& e) {
        show_error(e, this);
    }
}

bool GoodsTreeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_find && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            find();
            // Returning true keeps this Enter from the box and from the dialog.
            return true;
        }
    }
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            onOk();
            return true;
        }
        // Digits and letters typed on the tree (a scanner's among them) go into the search box.
        const QString t = ke->text();
        // Only text starting with a letter or digit, without Ctrl or Alt, is taken, so navigation
        // keys and shortcuts still reach the tree.
        if (!t.isEmpty() && t.at(0).isLetterOrNumber() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (!m_find->hasFocus()) m_find->clear();  // a new search
            m_find->insert(t);
            // With focus in the box, the rest of a scan lands there and its Enter runs find.
            m_find->setFocus();
            return true;
        }
    }
    return PickDialog::eventFilter(watched, event);
}

}  // namespace tv
