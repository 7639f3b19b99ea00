#pragma once
#include "core/message.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tv {

// The date forms an operator may type: 2004-4-1, 2004-04-01, 2004/4/1, 2004.4.1, 20040401, 2004年4月1日.
// Invalid when the text is none of them.
QDate parseDateText(const QString& text);
bool isDateText(const QString& value);

// A number as an operator types it (sign, digits, point, exponent). Non-finite values ("inf", "nan",
// "1e999") are not numbers.
std::optional<double> parseNumber(const QString& text);
bool isNumericText(const QString& value);
// A whole number within [min, max], written without point or exponent.
std::optional<qint64> parseWholeNumber(const QString& text, qint64 min, qint64 max);

// Type and length check of one entered value against its field dictionary row.
// Types "CHAR", "NUME", "DATE" (case-insensitive); nullFlag "0" = may be empty. An unknown type refuses
// without a message (empty text). Lengths count characters, not UTF-16 units.
std::optional<Refusal> checkField(const QString& type, int maxLength, const QString& value, const QString& caption,
                                  const QString& nullFlag);

}  // namespace tv
