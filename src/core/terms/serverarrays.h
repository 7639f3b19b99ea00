#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tv {

// Array values of server statements, written as the server reads them ('{"a","b",NULL}'); bound as one
// text value each and cast in the statement (?::text[], ?::float8[]).
QString textArray(const QStringList& items, const QList<bool>& nulls = {});
// An empty text is NULL.
QString textArrayOrNull(const QStringList& items);
// Figures; none is NULL.
QString figureArray(const QList<std::optional<double>>& figures);

}  // namespace tv
