#pragma once
#include <QString>

namespace tv {

class Connection;

// What a barcode scanned into a voucher's goods cell does. A scanner types the code and Enter like a
// keyboard; the grid looks the text up as any goods text (findGoodsByBarcode first) and then asks here.
class ScanEntry {
public:
    // The system parameter: 是 (the default) a scan of the goods item on the line just above adds one to
    // that line's quantity; 否 each scan starts a line of its own.
    static const QString kParameter;  // 扫码累加
    static const QString kDescription;

    // The parameter as stored (later rows of the name win); anything but 否 adds.
    static bool addsToLineAbove(Connection& db);
    static bool addsToLineAbove(const QString& value);
    // The refusal text of a value the parameter window would store; empty when it is 是 or 否.
    static QString valueRefusal(const QString& value);

    // The quantity of a line scanned once more: one more than `count` (empty: 1); empty when the count
    // is no number.
    static QString oneMore(const QString& count);
    // A text that can only have come from a scanner or been typed as one: an EAN-13, EAN-8 or UPC-A
    // with its check digit. One that matches no goods item is reported as an unknown barcode.
    static bool looksScanned(const QString& text);
};

}  // namespace tv
