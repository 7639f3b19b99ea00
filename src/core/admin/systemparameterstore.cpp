#include "core/admin/systemparameterstore.h"

#include "core/terms/fieldcheck.h"
#include "core/vouchers/scanentry.h"
#include "core/session/session.h"
#include "store/connection.h"
#include "store/schema.h"

namespace tv {

bool SystemParameterStore::ensureTable() {
    if (m_conn.tableExists(QStringLiteral("stcs"))) return false;
    Transaction tx(m_conn);
    schema::createParameterTable(m_conn);
    m_conn.exec(QStringLiteral("INSERT INTO stcs(sm, valuenr, lx, xh, ToolTipText) VALUES (?, ?, ?, ?, ?)"),
                {QStringLiteral("公司名称"), QStringLiteral("Morvane"), QStringLiteral("st"), 1,
                 QStringLiteral("界面中显示的公司名称")});
    tx.commit();
    return true;
}

QList<SystemParameter> SystemParameterStore::load() {
    const RecordSet rs = m_conn.query(
        QStringLiteral("SELECT id, sm, valuenr, ToolTipText FROM stcs WHERE lx=? ORDER BY id"), {QStringLiteral("st")});
    QList<SystemParameter> out;
    out.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        SystemParameter p;
        p.id = rs.value(r, 0).toLongLong();
        p.sm = rs.value(r, 1).toString();
        p.valuenr = rs.value(r, 2).toString();
        const QVariant tip = rs.value(r, 3);
        p.hasToolTip = !tip.isNull();
        p.toolTipText = tip.toString();
        out.append(p);
    }
    return out;
}

std::optional<Refusal> SystemParameterStore::checkValue(const QString& sm, const QString& value) {
    if (value.isEmpty()) return Refusal{sm + QStringLiteral("参数不能为空！"), MsgIcon::Exclamation, kNoField};
    // The value column holds 50 characters: a server refuses more, the file would keep more than the
    // server copy of the database could.
    if (auto r = checkStoredText(value, sm + QStringLiteral("参数"), schema::textLength("stcs", "valuenr")))
        return r;
    // Start-up reads a switch with the text-to-boolean conversion; a value it cannot read would make
    // every start fail. A number is a finite one within the range of every figure.
    // 负库存 is one of its three words; anything else would silently read as 提示.
    if (sm.trimmed() == QStringLiteral("负库存") && value.trimmed() != QStringLiteral("允许") &&
        value.trimmed() != QStringLiteral("提示") && value.trimmed() != QStringLiteral("禁止"))
        return Refusal{sm + QStringLiteral("参数只能是 允许、提示 或 禁止！"), MsgIcon::Exclamation, kNoField};
    if (sm.trimmed() == ScanEntry::kParameter) {
        if (const QString refusal = ScanEntry::valueRefusal(value); !refusal.isEmpty())
            return Refusal{refusal, MsgIcon::Exclamation, kNoField};
    }
    if (isSwitchParameter(sm)) {
        const QString t = value.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return std::nullopt;
        const std::optional<double> number = parseNumber(value);
        if (!number || !isBoolText(value))
            return Refusal{sm + QStringLiteral("参数只能是 True、False 或数字！"), MsgIcon::Exclamation, kNoField};
        if (auto r = checkFigure(*number, sm + QStringLiteral("参数"))) return r;
    }
    return std::nullopt;
}

QList<Refusal> SystemParameterStore::save(const QList<ParameterValue>& values) {
    QList<Refusal> refusals;
    Transaction tx(m_conn);
    for (const ParameterValue& v : values) {
        if (const auto r = checkValue(v.sm, v.value)) {
            refusals.append(*r);
            continue;
        }
        m_conn.exec(QStringLiteral("UPDATE stcs SET valuenr=? WHERE id=?"), {v.value, v.id});
    }
    tx.commit();
    return refusals;
}

}  // namespace tv
