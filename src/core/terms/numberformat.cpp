/*
 * Shapes numbers into print text by display masks, and reads numbers back out of record-set values
 * for sums. formatNumber splits a mask into a literal prefix, a placeholder body and a literal
 * suffix. From the body it derives the required digits, the optional digits and whether to group
 * thousands. It then rounds the scaled value and pads or trims its digits. formatValue and
 * numericValue both dispatch on whether the QVariant holds a numeric type.
 */
#include "core/terms/numberformat.h"

#include <cfloat>
#include <cmath>

namespace tv::report {

namespace {

// ',' and '.' count as placeholders, so they belong to the body and never to the prefix or suffix.
bool isPlaceholder(QChar c) { return c == u'0' || c == u'#' || c == u',' || c == u'.'; }

QString groupThousands(const QString& digits) {
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes before each digit whose remaining count is a multiple of three, so
        // "1234567" becomes "1,234,567".
        if (i > 0 && (n - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return out;
}

}  // namespace

QString formatNumber(double value, const QString& mask) {
    // Infinity and NaN ignore the mask and print as QString::number writes them.
    if (!std::isfinite(value)) return QString::number(value);
    if (mask.isEmpty()) return QString::number(value, 'g', 15);

    int first = 0;
    while (first < mask.size() && !isPlaceholder(mask[first])) ++first;
    int last = int(mask.size()) - 1;
    while (last >= first && !isPlaceholder(mask[last])) --last;
    // With no placeholder the mask is printed unchanged, whatever the value is.
    if (last < first) return mask;  // no placeholder at all: a literal
    // For example, the mask "(0.00)" splits into the prefix "(", the body "0.00" and the suffix
    // ")".
    const QString prefix = mask.left(first);
    const QString suffix = mask.mid(last + 1);
    const QString body = mask.mid(first, last - first + 1);

    const int dot = int(body.indexOf(u'.'));
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString decPart = dot < 0 ? QString() : body.mid(dot + 1);
    const bool grouping = intPart.contains(u',');
    // Only '0' forces an integer digit; '#' and ',' do not.
    const int minInt = int(intPart.count(u'0'));
    // Both '0' and '#' after the point set the rounding places.
    const int decimals = int(decPart.count(u'0') + decPart.count(u'#'));
    const int minDecimals = int(decPart.count(u'0'));

    // Scale and round half away from zero; the small relative nudge keeps values such as 2.675,
    // which binary floating point holds as 2.67499999..., rounding the way they are written.
    const double scale = std::pow(10.0, decimals);
    // 2.675 with "0.00": the value is scaled by 100 to about 267.49999999999997. The nudge lifts
    // it just past 267.5, and std::round, which rounds halves away from zero, gives 268, printed
    // "2.68".
    const double scaled = std::round(value * scale * (1.0 + 4 * DBL_EPSILON));
    const bool negative = scaled < 0;
    const double magnitude = std::fabs(scaled);

    QString digits = QString::number(magnitude, 'f', 0);
    while (digits.size() < decimals + 1) digits.prepend(u'0');
    QString intDigits = digits.left(digits.size() - decimals);
    QString decDigits = digits.right(decimals);
    while (decDigits.size() > minDecimals && decDigits.endsWith(u'0')) decDigits.chop(1);
    // Optional integer digits: drop leading zeros down to the required count.
    while (intDigits.size() > minInt && intDigits.startsWith(u'0')) intDigits.remove(0, 1);
    while (intDigits.size() < minInt) intDigits.prepend(u'0');
    if (grouping) intDigits = groupThousands(intDigits);

    QString out = intDigits;
    if (!decDigits.isEmpty()) out += u'.' + decDigits;
    // A value that rounds to zero prints without a minus sign: -0.004 with "0.00" gives "0.00".
    if (negative && magnitude != 0) out.prepend(u'-');
    return prefix + out + suffix;
}

namespace {
// Values the database returned as numbers (as opposed to texts that may hold one).
bool isNumberType(const QVariant& value) {
    // Only these types are numbers. Any other type, a bool among them, goes down the text path.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
}  // namespace

QString formatValue(const QVariant& value, const QString& mask) {
    if (value.isNull() || !value.isValid()) return {};
    if (isNumberType(value)) return formatNumber(value.toDouble(), mask);
    const QString text = value.toString();
    if (mask.isEmpty()) return text;
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? formatNumber(d, mask) : text;
}

// For example, " -12.5kg" gives -12.5, "abc" gives 0, and "1e" gives 1 because an exponent without
// digits is left out.
double leadingNumber(const QString& text) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i].isSpace()) ++i;
    const int start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    int digits = 0;
    // Only ASCII digits count, so a full-width digit ends the number.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) { ++i; ++digits; }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) { ++i; ++digits; }
    }
    // A text without digits, such as "-" or ".", gives 0.
    if (digits == 0) return 0.0;
    int end = i;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        int j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) ++j;
        int expDigits = 0;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) { ++j; ++expDigits; }
        if (expDigits > 0) end = j;
    }
    QString number = text.mid(start, end - start);
    // A trailing point is dropped so that "5." is read as "5".
    if (number.endsWith(u'.')) number.chop(1);
    bool ok = false;
    const double d = number.toDouble(&ok);
    // A conversion that fails, or overflows as "1e999" does, gives 0.
    return ok && std::isfinite(d) ? d : 0.0;
}

double numericValue(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return 0.0;
    return isNumberType(value) ? value.toDouble() : leadingNumber(value.toString());
}

}  // namespace tv::report
