#pragma once
#include "core/terms/message.h"

#include <QString>
#include <optional>

namespace tv {

// What a goods item's barcode (条码) is, read from its text: the retail symbologies whose last digit is a
// check digit, or any other text, printed as Code 128.
enum class BarcodeKind { None, Ean13, Ean8, UpcA, Code128 };

// The rules of a barcode as typed, scanned or imported, without the database: its kind, its check digit,
// the characters it may hold, and the in-store EAN-13 codes the program makes for goods without one.
class Barcode {
public:
    // The most characters the goods table's barcode holds.
    static constexpr int kMaxLength = 30;

    // None for an empty text; 13, 8 or 12 digits: EAN-13, EAN-8, UPC-A; every other text: Code 128.
    static BarcodeKind kindOf(const QString& text);
    // The check digit (GS1 modulo 10) of the digits before it; -1 when the text is not all digits.
    static int checkDigit(QStringView digits);
    // True when an EAN-13, EAN-8 or UPC-A text ends in its check digit; true for other kinds.
    static bool checkDigitHolds(const QString& text);
    // The refusal of a barcode as it would be stored (empty passes): characters other than digits, letters,
    // '-' and '.', more than kMaxLength characters, or a wrong check digit ("条码校验位错误").
    static std::optional<Refusal> check(const QString& text, int field = kNoField);
    // The text a scanner's or an operator's barcode is looked up by: without the blanks around it.
    static QString normalised(const QString& text);

    // The in-store EAN-13 of a serial number: "20", the serial in ten digits, the check digit.
    static QString inStoreEan13(qint64 serial);
    // The serial of an in-store EAN-13 made by inStoreEan13; -1 for any other text.
    static qint64 inStoreSerial(const QString& text);
    // The first and the last two digits of the in-store range (the GS1 prefixes 20 to 29).
    static bool isInStore(const QString& text);
};

}  // namespace tv
