/*
 * Builds the array literals the server reads, as one text each: every element is quoted and
 * escaped, and the elements marked as null are written as NULL. textArrayOrNull and figureArray
 * only work out which elements are null and then call textArray.
 */
#include "core/terms/serverarrays.h"

#include <QLocale>

namespace tv {

QString textArray(const QStringList& items, const QList<bool>& nulls) {
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i) out += QLatin1Char(',');
        // A nulls list shorter than items leaves the items past its end quoted rather than NULL.
        if (i < nulls.size() && nulls[i]) {
            out += QStringLiteral("NULL");
            continue;
        }
        QString item = items[i];
        // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is
        // not doubled again: a"b becomes "a\"b".
        item.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        out += QLatin1Char('"') + item + QLatin1Char('"');
    }
    return out + QLatin1Char('}');
}

QString textArrayOrNull(const QStringList& items) {
    QList<bool> nulls;
    nulls.reserve(items.size());
    // An empty item is NULL, so {"a", ""} gives {"a",NULL}.
    for (const QString& s : items) nulls << s.isEmpty();
    return textArray(items, nulls);
}

QString figureArray(const QList<std::optional<double>>& figures) {
    QStringList items;
    QList<bool> nulls;
    for (const auto& f : figures) {
        items << (f ? QString::number(*f, 'g', QLocale::FloatingPointShortest) : QString());
        nulls << !f.has_value();
    }
    return textArray(items, nulls);
}

}  // namespace tv
