/*
 * Checks what an operator typed before it is used or stored. Dates are tried against a fixed list
 * of forms and then the Chinese locale's short form. Numbers are scanned by hand, and only the
 * matched span is converted. Whole numbers are matched by pattern before conversion. Dictionary
 * fields are checked by type and by length in code points. Texts to be stored are checked for
 * control characters, default-ignorable characters and length. The refusing checks return a
 * Refusal with a caption-based text, an icon and the caller's field key, and never show anything
 * themselves.
 */
#include "core/terms/fieldcheck.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <charconv>
#include <cmath>

namespace tv {

QDate parseDateText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // The forms are tried in order and the first valid date wins. A one-letter M or d also reads
    // two digits, so "2004-04-01" matches the first form. "20040401" has no separators and only
    // matches yyyyMMdd.
    static const QStringList forms{QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy.M.d"),
                                   QStringLiteral("yyyyMMdd"), QStringLiteral("yyyy年M月d日")};
    for (const QString& f : forms) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid()) return d;
    }
    // The last resort: if the locale cannot read the text either, the date is invalid and
    // isDateText is false.
    return QLocale(QLocale::Chinese, QLocale::China).toDate(t, QLocale::ShortFormat);
}

bool isDateText(const QString& value) { return parseDateText(value).isValid(); }

std::optional<double> parseNumber(const QString& text) {
    // Blanks, a sign, blanks, digits with a point (1, 1., 1.5, .5), an exponent, blanks: read by hand, as
    // an import reads tens of thousands of figures. Blanks are the ASCII ones, digits ASCII digits.
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // The string is walked as UTF-16 units. A non-ASCII unit, such as a full-width digit, is
    // neither a blank nor a digit, so it stops the scan and the end check refuses the text.
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = p + text.size();
    while (p < end && blank(*p)) ++p;
    char16_t sign = 0;
    // Only one sign is taken, and blanks may follow it. " - 1.5e3 " gives sign '-', a span "1.5e3"
    // and the value -1500.
    if (p < end && (*p == u'+' || *p == u'-')) sign = *p++;
    while (p < end && blank(*p)) ++p;
    const char16_t* start = p;
    qsizetype intDigits = 0, fracDigits = 0;
    while (p < end && digit(*p)) ++p, ++intDigits;
    if (p < end && *p == u'.') {
        ++p;
        while (p < end && digit(*p)) ++p, ++fracDigits;
    }
    // A text with no digits at all, such as ".", "+" or an empty text, is not a number.
    if (intDigits == 0 && fracDigits == 0) return std::nullopt;
    if (p < end && (*p == u'e' || *p == u'E')) {
        const char16_t* e = p + 1;
        if (e < end && (*e == u'+' || *e == u'-')) ++e;
        // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" are
        // refused rather than read as 1.
        if (e == end || !digit(*e)) return std::nullopt;
        while (e < end && digit(*e)) ++e;
        p = e;
    }
    const char16_t* last = p;
    while (p < end && blank(*p)) ++p;
    // Anything left after the trailing blanks refuses the whole text, for example "1,000", "1.2.3"
    // or "12kg".
    if (p != end) return std::nullopt;
    // At most a few hundred characters go through the C-locale reader; longer texts through Qt's.
    char plain[320];
    // Only a minus is copied; a '+' is dropped because std::from_chars does not accept a leading
    // plus. The blanks between the sign and the digits are left out because copying starts at the
    // first digit or point.
    const qsizetype length = (sign == u'-' ? 1 : 0) + (last - start);
    double v = 0;
    bool ok = false;
    // The copy must stay strictly below the 320 bytes of plain.
    if (length < qsizetype(sizeof plain)) {
        char* o = plain;
        if (sign == u'-') *o++ = '-';
        // Narrowing to char is exact, since the span holds only ASCII digits, a point, e or E, and
        // an exponent sign.
        for (const char16_t* c = start; c < last; ++c) *o++ = char(*c);
        const auto r = std::from_chars(plain, o, v);
        // The conversion only counts when it consumed the whole copy.
        ok = r.ec == std::errc() && r.ptr == o;
        if (r.ec == std::errc::result_out_of_range) {
            // Beyond a double's range: Qt's reader decides, as it always has (both ways refused).
            v = QString::fromLatin1(plain, o - plain).toDouble(&ok);
        }
    } else {
        v = ((sign == u'-' ? QStringLiteral("-") : QString()) + QStringView(start, last).toString()).toDouble(&ok);
    }
    // Here "1e999" ends as not ok or infinite, so it yields no value.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool isNumericText(const QString& value) { return parseNumber(value).has_value(); }

std::optional<qint64> parseWholeNumber(const QString& text, qint64 min, qint64 max) {
    // At most 18 digits always fit in a qint64. The pattern also rejects a point, an exponent and
    // an empty text.
    static const QRegularExpression re(QStringLiteral(R"(^\s*[+-]?\d{1,18}\s*$)"));
    if (!re.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Both bounds are inclusive. For example, " 12 " with the range 1 to 10 passes the pattern but
    // is refused here.
    if (!ok || v < min || v > max) return std::nullopt;
    return v;
}

std::optional<Refusal> checkField(const QString& type, int maxLength, const QString& value, const QString& caption,
                                  const QString& nullFlag) {
    const QString t = type.toUpper();
    // The type is tested before emptiness, so an unknown type refuses even an empty value, with an
    // empty text and no icon.
    if (t != "CHAR" && t != "NUME" && t != "DATE") return Refusal{QString(), MsgIcon::None, kNoField};
    if (value.isEmpty()) {
        // Only the flag exactly "0" allows an empty value. Any other flag, including an empty one,
        // makes the field required.
        if (nullFlag == "0") return std::nullopt;
        return Refusal{caption + QStringLiteral(" 数据不能为空!"), MsgIcon::Exclamation, kNoField};
    }
    if (t == "CHAR") {
        // Length counts code points: with maxLength 2, "𠀀a" is three UTF-16 units but two
        // characters, so it is accepted.
        if (value.toUcs4().size() > maxLength)
            return Refusal{caption + QStringLiteral(" 输入数据超长!"), MsgIcon::Exclamation, kNoField};
        return std::nullopt;
    }
    if (t == "NUME") {
        if (isNumericText(value)) return std::nullopt;
        return Refusal{caption + QStringLiteral("  请输入数字！"), MsgIcon::Exclamation, kNoField};
    }
    // Only DATE is left at this point.
    if (isDateText(value)) return std::nullopt;
    return Refusal{caption + QStringLiteral(" 请输入日期！"), MsgIcon::Exclamation, kNoField};
}

bool hasControlCharacter(const QString& text) {
    // Every control character lies in the basic plane, so testing UTF-16 units is enough. Tab and
    // newline count as control characters too.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

bool isInvisibleCharacter(char32_t c) {
    // Default_Ignorable_Code_Point of Unicode's DerivedCoreProperties.
    static constexpr char32_t ranges[][2] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
    // There are 17 ranges, each inclusive at both ends, scanned in order.
    for (const auto& r : ranges)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

bool hasInvisibleCharacter(const QString& text) {
    // Whole code points are compared, so a tag character such as U+E0001 is found rather than
    // being seen as two surrogates.
    for (const char32_t c : text.toUcs4())
        if (isInvisibleCharacter(c)) return true;
    return false;
}

std::optional<Refusal> checkStoredText(const QString& value, const QString& caption, int maxLength,
                                       int field) {
    // Only the first failure is reported: control characters, then invisible characters, then
    // length.
    if (hasControlCharacter(value))
        return Refusal{caption + QStringLiteral("不能包含控制字符！"), MsgIcon::Exclamation, field};
    // Shown, such a text looks like another one (a name beside its look-alike) or is shown reordered.
    if (hasInvisibleCharacter(value))
        return Refusal{caption + QStringLiteral("不能包含不可见字符！"), MsgIcon::Exclamation, field};
    // A character outside the basic plane takes two units: only a text longer in units can be too long.
    if (maxLength > 0 && value.size() > maxLength && value.toUcs4().size() > maxLength)
        return Refusal{caption + QStringLiteral("不能超过%1个字符！").arg(maxLength), MsgIcon::Exclamation, field};
    return std::nullopt;
}

std::optional<Refusal> checkFigure(double value, const QString& caption, int field) {
    // NaN fails the isfinite test. The bound is inclusive: exactly 999999999999.99 passes.
    if (std::isfinite(value) && std::fabs(value) <= kMaxFigure) return std::nullopt;
    return Refusal{caption + QStringLiteral("超出范围（绝对值不能大于999999999999.99）！"), MsgIcon::Exclamation, field};
}

bool isCodeText(const QString& code) {
    // Only ASCII digits and letters are allowed. A full-width letter, a '-' or a blank makes the
    // code invalid.
    if (code.isEmpty()) return false;
    for (const QChar c : code) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) return false;
    }
    return true;
}

}  // namespace tv
