#pragma once
#include "core/terms/voucherkind.h"
#include "core/vouchers/voucherstore.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tv {

class Session;
class VoucherLinesGrid;

// The header of the voucher window ("HeaderPanel"): the twelve positions Labspzd_i / Txtspzd_i driven by
// the field dictionary (6..8 stand in the footer panel), the name boxes txthelp_i over the supplier and
// department codes, the pick button CmdHELP_0, and what Enter and leaving a box do there.
class VoucherHeaderBoxes : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPositions = 12;

    // footer: the panel under the grid that holds positions 6..8.
    VoucherHeaderBoxes(Session& session, const VoucherKind& kind, VoucherStore& store, QWidget* footer,
                       QWidget* parent);
    // The lines grid the header hands on to (Enter in the department box adds a line).
    void setLines(VoucherLinesGrid* lines) { m_lines = lines; }

    const QList<QLabel*>& labels() const { return m_labels; }
    const QList<QLineEdit*>& boxes() const { return m_boxes; }
    const QList<QLineEdit*>& nameBoxes() const { return m_names; }  // nullptr where a position has none

    bool positionShown(int position) const;
    void focusPosition(int position);
    void setNameBox(int position, const QString& text);
    void codeClear();
    void txthelpshow();
    void lockHeader(bool locked);
    void setPickEnabled(bool enabled);
    void showHeader(const VoucherHeader& header);
    // The header the boxes hold, read once here (numbers and the date parsed); the refusal of the first
    // box that holds no value of its type.
    VoucherStore::HeaderRead readHeader(qint64 codeId) const;
    QString headerText(int position) const;
    QString nameText(int position) const;

signals:
    // The operator changed a header value (typed, looked up or picked).
    void edited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void layoutHeader();
    std::optional<bool> filterEvent(QObject* watched, QEvent* event);
    bool pickButtonAt(int position) const;
    VoucherKind::Lookup lookupAt(int position) const;
    QString notFoundMessageAt(int position) const;
    void headerEnter(int position);
    void leaveHeaderBox(int position);
    bool headerCodeLookup(int position);  // fills code and name box; false when nothing matched
    void pickHeader(int position, bool clearOnNothing);
    void onHeaderPickClicked();
    void markDirty() { emit edited(); }
    bool guard(const std::function<void()>& operation);

    Session& m_session;
    const VoucherKind& m_kind;
    VoucherStore& m_store;
    VoucherLinesGrid* m_lines = nullptr;
    QList<QLabel*> m_labels;    // Labspzd_0..11
    QList<QLineEdit*> m_boxes;  // Txtspzd_0..11
    QList<QLineEdit*> m_names;  // txthelp_i (nullptr when position i has none)
    QToolButton* m_cmdHelp = nullptr;
};

}  // namespace tv
