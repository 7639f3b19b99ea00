#pragma once
#include <QString>
#include <QVariant>

namespace tv::report {

// Formats a number with a display mask of the kind the prints use:
//   "#,##0.00" grouped thousands, two decimals; "0.00" two decimals; "##########0.00" two decimals,
//   no grouping; "0" whole numbers; "#.##" optional decimals. '0' is a required digit, '#' an optional
//   one, ',' in the integer part asks for thousands separators. Other characters before the first or
//   after the last placeholder are printed as they are. Halves round away from zero.
// An empty mask gives the general form: up to 15 significant digits, no grouping.
QString formatNumber(double value, const QString& mask);

// A record-set value as a print shows it: Null prints empty; numbers, and texts that are whole numbers,
// follow the mask; other texts print as they are.
QString formatValue(const QVariant& value, const QString& mask);

// The number at the start of a text, the way typed cells are read: leading blanks are skipped,
// then an optional sign, digits, a decimal point and an exponent. Empty or non-numeric text gives 0.
double leadingNumber(const QString& text);

// A record-set value as a number for sums: Null is 0, numbers as they are, texts by leadingNumber.
double numericValue(const QVariant& value);

}  // namespace tv::report
