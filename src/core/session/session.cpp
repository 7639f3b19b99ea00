/*
 * Implements the Session's start-up reads and helpers. loadCodeStructure and
 * load_system_parameters fill gys_struct, ly_struct, spkm_struct and params from ztinfo and stcs
 * through db_conn(), so a connection must be set first. Parameter text becomes a boolean through
 * textToBool. The first call to changes() links each change notice to openLookups, which re-reads
 * the three lookup record sets. reportNote asks the report connection, when there is one, what to
 * say about its data.
 */
#include "core/session/session.h"

#include "store/serverlink.h"

#include "core/terms/codestructure.h"
#include "core/session/changenotices.h"
#include "core/terms/dictionarykind.h"

namespace tv {

// Trimmed, case-insensitive "true"/"false" come first, then any number: " 0.0 " gives false and
// "2" gives true; any other text throws DbError 13.
bool textToBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare("true", Qt::CaseInsensitive) == 0) return true;
    if (t.compare("false", Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok) return d != 0;
    throw DbError(13, QStringLiteral("类型不匹配: %1").arg(text));
}

// The exception from textToBool is the answer: a text it cannot read gives false.
bool isBoolText(const QString& text) {
    try {
        textToBool(text);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// These four names are the ones load_system_parameters reads with textToBool.
bool isSwitchParameter(const QString& name) {
    const QString n = name.trimmed();
    return n == QStringLiteral("灯光控制") || n == QStringLiteral("打印机类型") || n == QStringLiteral("账单是否预览") ||
           n == QStringLiteral("打印时是否要选择打印机");
}

void Session::loadCodeStructure() {
    RecordSet rs = db_conn().query("SELECT * FROM ztinfo");
    // Only row 0 is read; an empty table throws 3021.
    if (rs.isEmpty()) throw DbError(3021, QStringLiteral("ztinfo 没有记录"));
    // Each column must be a non-Null integer: Null throws 94, any other non-integer value throws
    // 13.
    auto read = [&](const QString& col) {
        const QVariant v = rs.value(0, col);
        if (v.isNull()) throw DbError(94, QStringLiteral("无效使用 Null: ztinfo.%1").arg(col));
        bool ok = false;
        const int i = v.toInt(&ok);
        if (!ok) throw DbError(13, QStringLiteral("类型不匹配: ztinfo.%1").arg(col));
        return i;
    };
    // Slot [0] holds the level count; suppliers and departments have three level lengths, goods
    // six.
    QVector<int> gys(4), ly(4), sp(7);
    gys[0] = read("gys_cd");
    ly[0] = read("ly_cd");
    sp[0] = read("spkm_cd");
    for (int i = 1; i <= 3; ++i) {
        gys[i] = read(QStringLiteral("gys_%1").arg(i));
        ly[i] = read(QStringLiteral("ly_%1").arg(i));
    }
    for (int i = 1; i <= 6; ++i) sp[i] = read(QStringLiteral("spkm_%1").arg(i));
    // The fields change only after every read has succeeded, so a throw leaves the previous
    // structures in place.
    gys_struct = gys;
    ly_struct = ly;
    spkm_struct = sp;
}

void Session::load_system_parameters() {
    RecordSet rs = db_conn().query("SELECT * FROM stcs WHERE lx=? ORDER BY id", {QStringLiteral("st")});
    // Names not found keep their defaults; a switch whose text textToBool cannot read throws
    // before params is replaced.
    SystemParameters p;
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QString sm = rs.value(r, "sm").toString().trimmed();
        const QString v = rs.value(r, "valuenr").toString();
        if (sm == QStringLiteral("公司名称")) p.sys_company = v.trimmed();
        else if (sm == QStringLiteral("地址")) p.sys_address = v.trimmed();
        else if (sm == QStringLiteral("电话")) p.sys_phone = v.trimmed();
        else if (sm == QStringLiteral("灯光控制")) p.sys_light_control = textToBool(v);
        else if (sm == QStringLiteral("打印机类型")) p.sys_printer_type = textToBool(v);
        else if (sm == QStringLiteral("账单是否预览")) p.sys_bill_preview = textToBool(v);
        else if (sm == QStringLiteral("存款口令")) p.sys_deposit_code = v;
        else if (sm == QStringLiteral("打印时是否要选择打印机")) p.sys_choose_printer = textToBool(v);
    }
    params = p;
}

Session::Session() = default;
Session::Session(std::unique_ptr<Connection> conn) : m_conn(std::move(conn)) {}
Session::~Session() = default;

ChangeNotices& Session::changes() {
    // Created on first use; the connection to openLookups is made only then, so it is made once
    // per Session.
    if (!m_changes) {
        m_changes = std::make_unique<ChangeNotices>();
        // The voucher windows offer a new or changed entry at once.
        QObject::connect(m_changes.get(), &ChangeNotices::changed, m_changes.get(), [this] { openLookups(); });
    }
    return *m_changes;
}

void Session::openLookups() {
    rs_gysbm = db_conn().query("SELECT * FROM wlzd WHERE zzbj=1 ORDER BY wlcode");
    rs_cgbm = db_conn().query("SELECT * FROM bmzd WHERE cg=1 AND zzbj=1 ORDER BY bmcode");
    rs_lybm = db_conn().query(QStringLiteral("SELECT * FROM bmzd WHERE %1 ORDER BY bmcode").arg(DictionaryKind::holdsStockCondition()));
    lookupsOpen = true;
}

const QVector<int>& Session::structureOf(StructureRow row) const {
    switch (row) {
    case StructureRow::Suppliers: return gys_struct;
    case StructureRow::Departments: return ly_struct;
    case StructureRow::Goods: break;
    }
    return spkm_struct;
}

QString Session::reportNote() {
    // Without a report connection the reports read db_conn(), and there is nothing to note.
    if (!m_reportConn) return {};
    try {
        return server::replayNote(*m_reportConn);
    } catch (const DbError&) {
        return {};
    }
}

}  // namespace tv
