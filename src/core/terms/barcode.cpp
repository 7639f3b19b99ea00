/*
 * Classifies barcode text by its characters and length, computes and checks the modulo-10 check
 * digit of the numeric kinds, and validates text before it is stored. It also makes and reads the
 * in-store EAN-13 codes with prefix 20; kindOf decides both checkDigitHolds and the in-store
 * functions.
 */
#include "core/terms/barcode.h"

namespace tv {

namespace {

// Empty text is not all digits, so checkDigit of an empty text is -1.
bool allDigits(QStringView t) {
    if (t.isEmpty()) return false;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// ASCII letters and digits only; other Unicode letters fail.
bool allowedChar(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '-' || u == '.';
}

}  // namespace

BarcodeKind Barcode::kindOf(const QString& text) {
    if (text.isEmpty()) return BarcodeKind::None;
    if (allDigits(text)) {
        switch (text.size()) {
        case 13: return BarcodeKind::Ean13;
        case 8: return BarcodeKind::Ean8;
        case 12: return BarcodeKind::UpcA;
        default: break;
        }
    }
    return BarcodeKind::Code128;
}

int Barcode::checkDigit(QStringView digits) {
    if (!allDigits(digits)) return -1;
    // From the right: the digit next to the check digit weighs 3, the one before it 1, and so on.
    int sum = 0;
    int weight = 3;
    // For "200000000001" the final 1 weighs 3 and the leading 2 weighs 1, so the sum is 5 and the
    // check digit 5.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += (digits[i].unicode() - '0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    // The outer % 10 turns a sum that is a multiple of ten into 0, not 10.
    return (10 - sum % 10) % 10;
}

bool Barcode::checkDigitHolds(const QString& text) {
    switch (kindOf(text)) {
    case BarcodeKind::Ean13:
    case BarcodeKind::Ean8:
    case BarcodeKind::UpcA:
        // Computes over all but the last character and compares the result with that character's
        // digit.
        return checkDigit(QStringView(text).chopped(1)) == text.back().unicode() - '0';
    default: return true;
    }
}

std::optional<Refusal> Barcode::check(const QString& text, int field) {
    if (text.isEmpty()) return std::nullopt;
    // Checks run in the order characters, length, check digit, and the first failure is returned.
    for (const QChar c : text)
        if (!allowedChar(c))
            return Refusal{QStringLiteral("条码只能由数字、字母、“-”和“.”组成！"), MsgIcon::Exclamation, field};
    if (text.size() > kMaxLength)
        return Refusal{QStringLiteral("条码不能超过%1个字符！").arg(kMaxLength), MsgIcon::Exclamation, field};
    if (!checkDigitHolds(text)) return Refusal{QStringLiteral("条码校验位错误"), MsgIcon::Exclamation, field};
    return std::nullopt;
}

QString Barcode::normalised(const QString& text) { return text.trimmed(); }

QString Barcode::inStoreEan13(qint64 serial) {
    // Serial 1 gives "2000000000015". rightJustified does not cut, so a serial over ten digits
    // gives a longer text.
    const QString body = QStringLiteral("20") + QString::number(serial).rightJustified(10, QLatin1Char('0'));
    return body + QString::number(checkDigit(body));
}

qint64 Barcode::inStoreSerial(const QString& text) {
    // Accepts only the 20 prefix with a holding check digit: "2000000000015" gives 1.
    if (kindOf(text) != BarcodeKind::Ean13 || !text.startsWith(QLatin1String("20")) || !checkDigitHolds(text)) return -1;
    return text.mid(2, 10).toLongLong();
}

bool Barcode::isInStore(const QString& text) {
    // Any 13-digit text starting with 2 counts, without a check-digit test, so prefixes 21 to 29
    // count as in-store too.
    return kindOf(text) == BarcodeKind::Ean13 && text.at(0) == QLatin1Char('2');
}

}  // namespace tv
