#pragma once
#include "core/terms/message.h"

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

// The largest magnitude a quantity, price or amount may have: a million such values still add up to
// a finite sum with cents exact on both engines. Larger values are refused, never stored.
inline constexpr double kMaxFigure = 999999999999.99;

// A text the operator typed, before it is stored: no control characters (NUL cuts text on a server,
// the others cannot be typed on purpose and break lists and prints), no invisible characters
// (isInvisibleCharacter: they make look-alikes and reorder what is shown), and at most maxLength characters
// (0: no limit). Refuses "<caption>不能包含控制字符！", "<caption>不能包含不可见字符！" or
// "<caption>不能超过<n>个字符！"; field is the key the refusal names for the window to focus. The one check
// of every text the windows, the import and the command line store.
std::optional<Refusal> checkStoredText(const QString& value, const QString& caption, int maxLength = 0,
                                       int field = kNoField);
// Whether text holds a character below U+0020 or U+007F.
bool hasControlCharacter(const QString& text);
// A character that shows nothing yet is part of the text: Unicode's default-ignorable code points (zero-width
// space and joiners, the bidi controls such as U+202E that reorder what is shown, the soft hyphen,
// variation selectors, Hangul fillers, tags). In a name it makes a look-alike of another name.
bool isInvisibleCharacter(char32_t c);
bool hasInvisibleCharacter(const QString& text);

// A quantity, price or amount within ±kMaxFigure (and finite). Refuses
// "<caption>超出范围（绝对值不能大于999999999999.99）！".
std::optional<Refusal> checkFigure(double value, const QString& caption, int field = kNoField);

// A dictionary code: ASCII digits and letters only, not empty.
bool isCodeText(const QString& code);

}  // namespace tv
