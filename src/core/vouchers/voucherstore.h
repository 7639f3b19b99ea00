#pragma once
#include "core/terms/message.h"
#include "core/terms/savetarget.h"
#include "core/onhand/stockcheck.h"
#include "core/terms/voucherfields.h"
#include "core/terms/voucherkind.h"
#include "core/vouchers/voucherline.h"
#include "store/recordset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

namespace tv {

class Connection;
class Session;

// The lines of a voucher as loaded.
struct LoadedLines {
    QList<VoucherLine> lines;  // shown lines in stored order (transfer: the +1 rows)
    QString pos2;              // transfer: ckcode of the first -1 row
    QString pos3;              // transfer / loss: ckcode of the first shown line
    QString pos3Name;          // its department name
    int storedCount = 0;       // stored shown rows of the voucher
    double total = 0;          // sum of the shown rows' amounts
};

// Storage of the vouchers of one kind: header list, lines, save, delete, find. It shows nothing: a
// refused save returns its refusal, engine errors are thrown (DbError). Every value is bound.
class VoucherStore {
public:
    VoucherStore(Session& session, const VoucherKind& kind);

    const VoucherKind& kind() const { return m_kind; }
    Session& session() { return m_session; }

    // Field dictionary: header rows (rs_dict_code) and line rows (rs_dict_ckv), in xh order.
    const RecordSet& headerDict() const { return m_headerDict; }
    const RecordSet& lineDict() const { return m_lineDict; }
    void reloadDicts();
    // code column bound to header position i (colm_code of dictionary row i), empty when none.
    QString boundColumn(int position) const;

    // rs_code: every stored header of the kind, in period and number order.
    RecordSet headers();
    // The header of a row of rs_code (positions bound by the dictionary; 2/3 of the transfer and the
    // loss come from loadLines).
    VoucherHeader headerFromRow(const RecordSet& headers, int row) const;

    // load_lines: the voucher's lines with goods and department names, positions 2/3 of transfer
    // and loss, and the total. Empty when the header does not identify a voucher.
    LoadedLines loadLines(const VoucherHeader& header);

    enum class SaveMode { New, Edit, Browse };  // Browse writes the lines only
    struct SaveResult {
        bool ok() const { return !refusal; }
        qint64 codeId = 0;      // code.id of the saved header
        int dj_id = 0;          // the number it was saved under
        bool renumbered = false;  // the drawn number was taken; saved under dj_id instead
        QString notice;           // renumbered: the information for the operator
        std::optional<VoucherRefusal> refusal;  // set when nothing was written
    };
    // The header read from the texts of its twelve boxes: numbers and the date parsed once here. The
    // first box whose text is no value of its type (or holds a control character) is refused with the
    // message Save gives; header then holds the positions that could be read.
    struct HeaderRead {
        VoucherHeader header;
        std::optional<VoucherRefusal> refusal;
    };
    HeaderRead readHeader(const std::array<QString, HeaderPos::Count_>& texts, qint64 codeId = 0) const;

    // Checks the header (the field dictionary's rules per position) and every line, then writes header
    // and lines in one transaction. A refusal writes nothing. On success header.number (with year and
    // period when a new voucher moved to its date's period) and header.codeId hold the stored values.
    SaveResult save(VoucherHeader& header, const QList<VoucherLine>& grid, SaveMode mode);

    // The stores a save of a loss, return or transfer would leave short (asked before the save under
    // 负库存 = 提示; empty under the other settings and when the save would be refused anyway). The
    // shortfalls the operator accepted are handed to acceptShortfalls; save re-checks them in its
    // transaction.
    QList<StockCheck::Shortfall> stockShortfalls(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                 SaveMode mode);
    void acceptShortfalls(const QList<StockCheck::Shortfall>& accepted) { m_accepted = accepted; }

    // Checks only (no writing); the first refusal. Used by save.
    // codesWritten: the save writes the header (not Browse), so its supplier/department codes are checked.
    std::optional<VoucherRefusal> validateHeader(const VoucherHeader& header, bool codesWritten = true) const;
    std::optional<VoucherRefusal> validateLines(const VoucherHeader& header, const QList<VoucherLine>& grid) const;
    // The check of Enter in a header box whose field dictionary row is a number or a date: the type (and
    // for the number, hand number, year and period a whole number in range), as Save checks it. Nothing
    // for other boxes and for an empty box.
    std::optional<Refusal> checkHeaderBox(int position, const QString& text) const;

    // Delete of the current line of a stored voucher (not in New).
    enum class DeleteOutcome { Nothing, GridRowOnly, LineDeleted, VoucherDeleted, Refused };
    struct DeleteResult {
        DeleteOutcome outcome = DeleteOutcome::Nothing;
        std::optional<Refusal> refusal;  // Refused: why nothing was deleted
    };
    // lineId none: an unsaved grid row (GridRowOnly), or the header itself when the voucher has no
    // stored line (VoucherDeleted). The last stored line takes the header with it. The transfer's
    // partner row goes with its shown row, in the same transaction. A voucher of a closed period is
    // refused ("<date>已结账！") and nothing is deleted.
    DeleteResult deleteLine(const VoucherHeader& header, std::optional<qint64> lineId);
    // The stores a delete of the line (none: of the voucher) would leave short, asked before the delete
    // under 负库存 = 提示 (a deleted stock-in lowers a store as an issue does); the accepted ones are
    // handed to acceptShortfalls.
    QList<StockCheck::Shortfall> deleteShortfalls(const VoucherHeader& header, std::optional<qint64> lineId);
    // Deletes the header and all its lines of the kind; refused (nothing deleted) in a closed period.
    std::optional<Refusal> deleteVoucher(const VoucherHeader& header);
    int storedLineCount(const VoucherHeader& header);

    // Find: code.id of the first header of the kind (in list order) whose hand number equals text, else
    // of the first whose voucher number does; 0 when none. Numbers compare as numbers ("0027" finds 27).
    qint64 findCodeId(const QString& text);

    // Navigation buttons CmdMove(0..3): first, previous, next, last.
    struct NavResult {
        int row = 0;
        bool firstPrevEnabled = true;   // CmdMove 0 and 1
        bool nextLastEnabled = true;    // CmdMove 2 and 3
        bool moved = false;             // false when there are fewer than two vouchers
    };
    static NavResult navigate(int button, int currentRow, int rowCount, bool firstPrevEnabled = true,
                              bool nextLastEnabled = true);

    // Department / supplier name of a code in the session lookups (empty when not found).
    QString lookupName(VoucherKind::Lookup set, const QString& code) const;

private:
    // The steps of save: the checks; the period and number of the voucher (a new voucher moves to its
    // date's period); then, in one transaction, the new or edited header, the lines and the transfer's
    // partner rows, and the header's departments on every line.
    struct SaveTarget;
    std::optional<VoucherRefusal> checkSave(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                            SaveMode mode) const;
    std::optional<VoucherRefusal> placeInPeriod(VoucherHeader& header, SaveTarget& target);
    std::optional<Refusal> writeVoucher(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                        SaveTarget& target);
    void headerColumns(const VoucherHeader& header, QStringList& cols, QVariantList& vals) const;
    std::optional<VoucherRefusal> writeNew(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                           SaveTarget& target);
    SaveResult saveNew(VoucherHeader& header, const QList<VoucherLine>& grid);
    SaveResult finishSave(VoucherHeader& header, const SaveTarget& target);
    // A new voucher's earlier save whose outcome was unknown, looked up by its token: the result when it
    // stored this voucher.
    std::optional<SaveResult> findPendingSave(const VoucherHeader& header, const QList<VoucherLine>& grid);
    QByteArray contentOf(const VoucherHeader& header, const QList<VoucherLine>& grid) const;
    void updateHeader(Connection& db, const VoucherHeader& header, const SaveTarget& target);
    void writeLines(Connection& db, const VoucherHeader& header, const QList<VoucherLine>& grid,
                    const SaveTarget& target);
    void writeTransferPartner(Connection& db, const VoucherHeader& header, const SaveTarget& target,
                              const VoucherLine& line, qint64 shown, const QString& oldGoods);
    qint64 writeLineRow(Connection& db, const SaveTarget& target, qint64 id, const VoucherLine& line,
                        const QVariant& dept, int sign, const QVariant& pairId);
    void applyHeaderDepartments(Connection& db, const VoucherHeader& header, const SaveTarget& target);
    // The server's one look-up of the codes (knownCodes), by the codes or by what a save names.
    static Statement codesStatement(const QStringList& goods, const QStringList& depts);
    Statement codesStatement(const VoucherHeader& header, const QList<VoucherLine>& grid) const;
    // Which of the codes are in the goods and in the department dictionaries (one look-up on a server).
    void knownCodes(const VoucherHeader& header, const QList<VoucherLine>& grid, QHash<QString, bool>& goods,
                    QHash<QString, bool>& depts) const;

    std::optional<VoucherRefusal> validateFirstLine(const VoucherHeader& header, const VoucherLine& line,
                                                    int index, QHash<QString, bool>& knownDepts) const;
    std::optional<VoucherRefusal> validateLine(const VoucherLine& line, int index, QHash<QString, bool>& knownGoods,
                                               QHash<QString, bool>& knownDepts) const;

    // The quantities the grid moves in and out of stores, on the voucher's date.
    QList<StockCheck::Move> plannedMoves(const VoucherHeader& header, const QList<VoucherLine>& grid) const;
    // The stored voucher's kind, period and number (by its header row when it has one).
    VoucherHistory::Key storedKey(Connection& db, const VoucherHeader& header) const;

    // The closed-period rule and the posted lock for the stored voucher of `header` (its stored period
    // and date), inside the write's transaction.
    std::optional<Refusal> refuseClosedStored(Connection& db, const VoucherHeader& header);
    void removeVoucher(Connection& db, const VoucherHeader& header);
    // The stock rule of a delete: the voucher's stored rows that stay (none when the voucher goes).
    QList<StockCheck::Move> movesAfterDelete(Connection& db, const VoucherHistory::Key& key,
                                             std::optional<qint64> lineId) const;
    std::optional<Refusal> refuseStockAfterDelete(Connection& db, const VoucherHistory::Key& key,
                                                  std::optional<qint64> lineId);
    // Caption of a line column in the field dictionary (its colm_name), for the refusals.
    QString lineCaption(int column) const;
    // Caption of a header position (the kind's own wording for positions 2 and 3) from its dictionary row.
    QString headerCaption(int position, int dictRow) const;
    // The whole-number rule of the number, hand number, year and period positions.
    std::optional<Refusal> wholeNumberCheck(int position, const QString& text, const QString& caption) const;
    // The field dictionary row of a header position, -1 when it has none.
    int headerDictRow(int position) const;
    bool goodsExists(const QString& headcode) const;
    bool departmentExists(const QString& bmcode) const;

    Session& m_session;
    const VoucherKind& m_kind;
    RecordSet m_headerDict;
    RecordSet m_lineDict;
    QList<StockCheck::Shortfall> m_accepted;
    // The save token of a new voucher whose save may have been stored, with what was saved.
    struct Pending {
        QString token;
        QByteArray content;
    };
    Pending m_pending;
    // The codes a save's first request read (a server), used by its checks in place of a look-up.
    mutable std::optional<RecordSet> m_prefetchedCodes;
    QString m_earlierNotice;
};

}  // namespace tv
