#pragma once
#include "store/connection.h"
#include "store/recordset.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace tv {

// Names (and further columns) of dictionary entries by code, for results grouped in the program: one read
// of the dictionary kept as it came (few codes are looked up by key, many take the whole dictionary), and
// cells copied into a result as they are stored, without a value made of each.
class CodeNames {
public:
    // columns: the code column first, then the columns wanted (trusted names, never values).
    static CodeNames read(Connection& conn, const QString& table, const QString& columns,
                          const std::vector<std::string_view>& codes) {
        CodeNames n;
        const QString select = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table;
        constexpr size_t kByKey = 400;
        if (codes.size() > kByKey) {
            n.m_rs = conn.query(select);
        } else if (!codes.empty()) {
            QVariantList params;
            QStringList marks;
            for (std::string_view c : codes) {
                params << QString::fromUtf8(c.data(), qsizetype(c.size()));
                marks << QStringLiteral("?");
            }
            const QString code = columns.section(QLatin1Char(','), 0, 0).trimmed();
            n.m_rs = conn.query(select + QStringLiteral(" WHERE ") + code + QStringLiteral(" IN (") + marks.join(',') +
                                    QLatin1Char(')'),
                                params);
        }
        n.m_index.reserve(size_t(n.m_rs.rowCount()));
        for (int r = 0; r < n.m_rs.rowCount(); ++r) {
            const QByteArrayView c = n.m_rs.utf8(r, 0);
            n.m_index.emplace(std::string_view(c.data(), size_t(c.size())), r);
        }
        return n;
    }

    // Appends column `col` (1 = the first wanted column) of the code's entry to the result row being built:
    // NULL when the dictionary does not hold the code.
    void append(RecordSet::Builder& out, std::string_view code, int col) const {
        const auto it = m_index.find(code);
        if (it == m_index.end()) return out.appendNull();
        const QByteArrayView text = m_rs.utf8(it->second, col);
        if (text.data()) return out.appendText(text.data(), text.size());
        out.append(m_rs.value(it->second, col));
    }

private:
    RecordSet m_rs;
    std::unordered_map<std::string_view, int> m_index;
};

}  // namespace tv
