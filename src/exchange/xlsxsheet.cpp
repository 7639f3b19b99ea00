#include "exchange/xlsxsheet.h"

#include "exchange/readrefusal.h"
#include "exchange/xlsxpackage.h"
#include "exchange/xmlscanner.h"

#include <QBuffer>
#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cmath>
#include <memory>
#include <utility>

namespace tv::exchange {

namespace {

// The text of an Excel date serial: yyyy-MM-dd, with hh:mm:ss when it has a time. date1904: the workbook
// counts its days from 1904-01-01 (workbookPr date1904), not from 1900.
QString excelDateText(double serial, bool date1904) {
    // Day 0 is 1899-12-30 for every serial after the invented 1900-02-29 (serial 60); in the 1904 system
    // day 0 is 1904-01-01.
    double days = std::floor(serial);
    double fraction = serial - days;
    if (serial < 60 && !date1904) days += 1;
    const QDate date = (date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30)).addDays(qint64(days));
    const int seconds = int(std::llround(fraction * 86400.0));
    if (seconds == 0 || seconds == 86400) return date.addDays(seconds == 86400 ? 1 : 0).toString(QStringLiteral("yyyy-MM-dd"));
    const QTime t = QTime(0, 0).addSecs(seconds);
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("hh:mm:ss"));
}

// Spreadsheet strings escape characters XML cannot hold as _xHHHH_ (_x000D_ a carriage return, _x005F_
// the underscore of a literal "_x...._"): the text with them decoded.
QString decodeEscapes(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) return text;
    auto hex = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < n && text.at(i + 1) == QLatin1Char('x') && text.at(i + 6) == QLatin1Char('_') &&
            hex(text.at(i + 2).unicode()) && hex(text.at(i + 3).unicode()) && hex(text.at(i + 4).unicode()) &&
            hex(text.at(i + 5).unicode())) {
            const char16_t code = char16_t(QStringView(text).sliced(i + 2, 4).toUInt(nullptr, 16));
            if (code != 0) {  // a NUL would cut the text wherever it is shown
                out += QChar(code);
                i += 6;  // the decoded text is not read again: _x005F_x000D_ is the text _x000D_
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// Column index (0-based) of a cell reference "AB12"; -1 when it has no letters. A reference past the last
// column (XFD) refuses the file: its letters are counted no further than the last column's three.
int columnOf(QByteArrayView ref) {
    int col = 0;
    int letters = 0;
    for (char c : ref) {
        const uchar u = uchar(c);
        int value;
        if (u >= 'A' && u <= 'Z') value = u - 'A' + 1;
        else if (u >= 'a' && u <= 'z') value = u - 'a' + 1;
        else break;
        col = col * 26 + value;
        if (++letters > 3 || col > ReadLimits::kMaxColumns) {
            QString shown;
            for (char ch : ref) {
                const uchar v = uchar(ch);
                if (shown.size() >= 12) {
                    shown += QStringLiteral("…");
                    break;
                }
                shown += v >= 0x20 && v < 0x7f ? QChar(v) : QChar(u'?');
            }
            throw FileRefused{QStringLiteral("单元格 %1 超出工作表的最后一列 XFD").arg(shown)};
        }
    }
    return letters ? col - 1 : -1;
}

// The text of a string item (<si> or <is>): its <t> elements, rich-text runs joined, phonetic hints left
// out. ok: false when the part has a fault.
QString stringItem(XmlScanner& x, bool* ok) {
    QString text;
    int phonetic = 0, depth = 0;
    bool inT = false;
    for (;;) {
        switch (x.next()) {
        case XmlScanner::Start:
            ++depth;
            if (x.name() == "rPh") ++phonetic;
            else if (x.name() == "t" && phonetic == 0) inT = true;
            break;
        case XmlScanner::End:
            if (depth == 0) return decodeEscapes(text);  // the item's own end
            --depth;
            if (x.name() == "rPh") --phonetic;
            else if (x.name() == "t") inT = false;
            break;
        case XmlScanner::Text:
            // Mostly the one text of the item: taken as it is, without a copy.
            if (!inT) break;
            if (text.isEmpty()) text = x.text();
            else text += x.text();
            if (x.failed()) {  // a reference that is none (a bare &)
                *ok = false;
                return text;
            }
            break;
        default:
            *ok = false;
            return text;
        }
    }
}

// What a workbook says of showing its numbers: by cell style (index of <cellXfs>), whether it shows a
// date and the digits a zero-padding format shows (0: none); the date system.
struct CellFormats {
    QVector<bool> dates;
    QVector<int> zeros;
    bool date1904 = false;
};

// The shared strings of a workbook, read as the sheet asks for them: the writers number them in the order
// the sheet first uses them, so the part is read along with the sheet, and the first rows (the headings)
// need only its beginning. A sheet of many rows written by Excel or LibreOffice shares tens of thousands of
// strings: they are kept one after another in one string, each found by where it starts.
class SharedStrings {
public:
    // part: the part from its start (nullptr: the workbook has none).
    explicit SharedStrings(std::unique_ptr<QIODevice> part) : m_part(std::move(part)) {
        if (m_part) m_scanner = std::make_unique<XmlScanner>(m_part.get());
    }
    // The string at the index; empty when there is none.
    QString value(qsizetype i) {
        if (i < 0) return {};
        while (i >= m_starts.size() && m_scanner) readOne();
        if (i >= m_starts.size()) return {};
        const qsizetype end = i + 1 < m_starts.size() ? m_starts.at(i + 1) : m_text.size();
        return m_text.mid(m_starts.at(i), end - m_starts.at(i));
    }

private:
    void append(QStringView s) {
        m_starts << quint32(m_text.size());
        m_text += s;
    }
    // The next string item; at the part's end the scanner goes. A broken part is the whole file's: its
    // strings are not taken for empty ones.
    void readOne() {
        for (;;) {
            XmlScanner::Token t = m_scanner->next();
            if (t == XmlScanner::Start && m_scanner->name() == "si") {
                bool ok = true;
                const QString s = stringItem(*m_scanner, &ok);
                if (ok) return append(s);
                t = XmlScanner::Failed;
            }
            if (t == XmlScanner::Failed) throw FileRefused{QStringLiteral("共享字符串 %1").arg(m_scanner->error())};
            if (t == XmlScanner::Done) {
                m_scanner.reset();
                return;
            }
        }
    }

    std::unique_ptr<QIODevice> m_part;
    std::unique_ptr<XmlScanner> m_scanner;  // reading on; none once the part is read
    QString m_text;
    QList<quint32> m_starts;
};

// Whether a number format code shows a date or time: d, m, y, h or s outside quoted text, escapes and [..]
// (a [h] elapsed-time bracket counts).
bool isDateFormat(const QString& code) {
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) quoted = false;
            continue;
        }
        if (c == QLatin1Char('"')) quoted = true;
        else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) ++i;
        else if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0) return false;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            if (inner == QLatin1String("h") || inner == QLatin1String("hh") || inner == QLatin1String("m") ||
                inner == QLatin1String("mm") || inner == QLatin1String("s") || inner == QLatin1String("ss"))
                return true;
            i = close;
        } else {
            const QChar l = c.toLower();
            if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y') || l == QLatin1Char('h') ||
                l == QLatin1Char('s'))
                return true;
        }
    }
    return false;
}

// How a number format code pads whole numbers with zeros: "0000000" shows 801001 as 0801001. The
// digits its first section asks for when it is zeros alone (at least two); 0 otherwise.
int zeroPadding(const QString& code) {
    const QString first = code.section(QLatin1Char(';'), 0, 0).trimmed();
    if (first.size() < 2) return 0;
    for (QChar c : first)
        if (c != QLatin1Char('0')) return 0;
    return int(first.size());
}

// What the cell styles (by index of <cellXfs>) of a styles part show: dates, and whole numbers padded
// with zeros.
void readFormats(const QByteArray& xml, const QString& part, CellFormats* out) {
    QSet<int> dateFormats;
    for (int id = 14; id <= 22; ++id) dateFormats.insert(id);
    for (int id : {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 45, 46, 47, 50, 51, 52, 53, 54, 55, 56, 57, 58})
        dateFormats.insert(id);
    QHash<int, int> padding;  // by number format
    QByteArray bytes = xml;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    XmlScanner x(&device);
    bool inCellXfs = false;
    for (XmlScanner::Token t; (t = x.next()) != XmlScanner::Done;) {
        if (t == XmlScanner::Failed) {
            if (x.doctype()) throw FileRefused{QStringLiteral("%1 %2").arg(shownPart(part), x.error())};
            break;  // a styles part not read through keeps the styles read so far: they only format
        }
        if (t == XmlScanner::Start) {
            if (x.name() == "numFmt") {
                const int id = x.rawAttribute("numFmtId").toInt();
                const QString code = x.attribute("formatCode");
                if (isDateFormat(code)) dateFormats.insert(id);
                else dateFormats.remove(id);
                padding.insert(id, zeroPadding(code));
            } else if (x.name() == "cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == "xf") {
                const int id = x.rawAttribute("numFmtId").toInt();
                out->dates << dateFormats.contains(id);
                out->zeros << padding.value(id);
            }
        } else if (t == XmlScanner::End && x.name() == "cellXfs") {
            inCellXfs = false;
        }
    }
}

// Whether a stored number reads the same after rounding to 15 significant digits: a plain decimal
// ("200", "8.5", "-0.25") of at most 15 digits, no needless zeros, not so small that it would be shown
// with an exponent.
bool isShortDecimal(const QString& t) {
    const qsizetype n = t.size();
    qsizetype i = 0, digits = 0;
    if (i < n && t.at(i) == QLatin1Char('-')) ++i;
    const qsizetype intStart = i;
    while (i < n && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') ++i, ++digits;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && t.at(intStart) == QLatin1Char('0'))) return false;
    if (intStart == 1 && t.at(intStart) == QLatin1Char('0')) return false;  // -0 is shown as 0
    if (i < n && t.at(i) == QLatin1Char('.')) {
        const qsizetype fracStart = ++i;
        while (i < n && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') ++i, ++digits;
        if (i == fracStart || t.at(i - 1) == QLatin1Char('0')) return false;
        // 0.0000x is written 1e-05 and so on
        if (intDigits == 1 && t.at(intStart) == QLatin1Char('0') && i - fracStart > 4 &&
            QStringView(t).mid(fracStart, 4) == QLatin1String("0000"))
            return false;
    }
    return i == n && digits <= 15;
}

QString numberText(const QString& stored) {
    if (isShortDecimal(stored)) return stored;
    bool ok = false;
    const double v = stored.toDouble(&ok);
    if (!ok) return stored;
    // 15 significant digits, as a spreadsheet shows a number: 12.800000000000001 is 12.8.
    return QString::number(v, 'g', 15);
}

// The text of a cell from its type (t), its stored value (v) or inline string, and its style (s).
QString cellText(QStringView type, QString value, bool haveInline, const QString& inlineText, int style,
                 SharedStrings& strings, const CellFormats& formats) {
    if (type == QLatin1String("s")) {
        bool number = false;
        const int i = QStringView(value).trimmed().toInt(&number);
        return number ? strings.value(i) : QString();  // <v/>: an empty cell, not the first string
    }
    if (type == QLatin1String("inlineStr") || haveInline) return inlineText;
    if (type == QLatin1String("b"))
        return value == QLatin1String("1") ? QStringLiteral("TRUE") : value.isEmpty() ? QString() : QStringLiteral("FALSE");
    if (type == QLatin1String("str")) return decodeEscapes(value);
    if (type == QLatin1String("e")) return value;
    if (type == QLatin1String("d")) return value.left(10) == value ? value : value.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (value.isEmpty()) return {};
    if (style >= 0 && style < formats.dates.size() && formats.dates.at(style)) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok) return excelDateText(v, formats.date1904);
    }
    if (style >= 0 && style < formats.zeros.size() && formats.zeros.at(style) > 0) {
        // A code kept as a number, shown with its leading zeros: read as shown.
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok && std::fabs(v) < 1e15) {
            const qint64 whole = std::llround(v);
            const QString digits = QString::number(whole < 0 ? -whole : whole).rightJustified(formats.zeros.at(style), QLatin1Char('0'));
            return whole < 0 ? QLatin1Char('-') + digits : digits;
        }
    }
    return numberText(value);
}

// A sheet row's number, refused past the sheet's last row (a damaged or hostile number would make room
// for millions of rows).
int checkedRow(qint64 number) {
    if (number > ReadLimits::kMaxRows) throw FileRefused{QStringLiteral("第 %1 行超出工作表的最后一行").arg(number)};
    return int(number);
}

// Passes the rows of a sheet part; false with what is wrong (why) when the part is broken. A document type
// refuses the file.
bool scanSheetPart(QIODevice* xml, SharedStrings& strings, const CellFormats& formats, const RowSink& sink, SheetRows* info,
                   QString* why) {
    XmlScanner x(xml);
    int rowNumber = 0;  // 1-based row of the sheet
    QStringList row;
    auto broken = [&] {
        if (x.doctype()) throw FileRefused{QStringLiteral("工作表%1").arg(x.error())};
        *why = x.failed() ? x.error() : QStringLiteral("第 %1 行的单元格中有多余的标记").arg(rowNumber);
        return false;
    };
    for (;;) {
        const XmlScanner::Token token = x.next();
        if (token == XmlScanner::Done) return true;
        if (token == XmlScanner::Failed) return broken();
        if (token == XmlScanner::Start && x.name() == "dimension" && info) {
            // The range the sheet uses ("A1:G20213"): its last row.
            const QByteArrayView ref = x.rawAttribute("ref");
            QByteArrayView end = ref.sliced(ref.lastIndexOf(':') + 1);
            while (!end.isEmpty() && !(end.front() >= '0' && end.front() <= '9')) end = end.sliced(1);
            info->expectedRows = std::max<qsizetype>(0, end.toInt());
        } else if (token == XmlScanner::Start && x.name() == "row") {
            const int r = x.attribute("r").toInt();
            rowNumber = checkedRow(r > 0 ? r : rowNumber + 1);
            row.clear();
        } else if (token == XmlScanner::End && x.name() == "row") {
            while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
            if (!row.isEmpty() && !sink(rowNumber - 1, row)) return true;
        } else if (token == XmlScanner::Start && x.name() == "c") {
            // Cell references, types and style numbers are plain ASCII: read as they stand.
            int col = columnOf(x.rawAttribute("r"));
            if (col < 0) col = int(row.size());
            const QByteArrayView rawType = x.rawAttribute("t");
            char16_t typeUnits[16];  // the types are a few ASCII letters ("s", "inlineStr")
            const qsizetype typeSize = std::min<qsizetype>(rawType.size(), 16);
            for (qsizetype i = 0; i < typeSize; ++i) typeUnits[i] = uchar(rawType[i]);
            const QStringView type(typeUnits, typeSize);
            const int style = x.rawAttribute("s").toInt();
            QString value;
            bool haveInline = false;
            QString inlineText;
            // A shared string's number, read from the bytes (most cells of a sheet Excel wrote are such).
            const bool shared = type == QLatin1String("s");
            int sharedIndex = -1;
            for (bool inCell = true; inCell;) {
                switch (x.next()) {
                case XmlScanner::Start:
                    if (x.name() == "v") {
                        value.clear();
                        sharedIndex = -1;
                        for (XmlScanner::Token t; (t = x.next()) != XmlScanner::End;) {
                            if (t != XmlScanner::Text) return broken();  // an element inside a value
                            if (shared && value.isEmpty() && sharedIndex < 0) {
                                bool number = false;
                                const int i = x.rawText().trimmed().toInt(&number);
                                if (number && i >= 0) {
                                    sharedIndex = i;
                                    continue;
                                }
                            }
                            if (sharedIndex >= 0) value = QString::number(std::exchange(sharedIndex, -1));  // more text
                            if (value.isEmpty()) value = x.text();
                            else value += x.text();
                        }
                    } else if (x.name() == "is") {
                        bool ok = true;
                        inlineText = stringItem(x, &ok);
                        haveInline = true;
                        if (!ok) return broken();
                    }
                    break;
                case XmlScanner::End:
                    if (x.name() == "c") inCell = false;
                    break;
                case XmlScanner::Text: break;
                default: return broken();
                }
            }
            if (x.failed()) return broken();  // a reference that is none
            while (row.size() <= col) row.append(QString());
            row[col] = sharedIndex >= 0 && value.isEmpty() ? strings.value(sharedIndex)
                                                           : cellText(type, value, haveInline, inlineText, style, strings, formats);
        }
    }
}

// The rows of an .xlsx file's sheet to a sink; info gets the sheet names and the sheet read. The workbook
// is the part the package's relationships name, its sheets the parts the workbook's relationships name;
// the sheets listed are the worksheets (chart sheets hold no cells).
std::optional<Refusal> scanPackage(const QString& file, const QString& shown, const RowSink& sink, const QString& sheet,
                                   SheetRows* info) {
    Package pkg(file);
    if (!pkg.isOpen())
        return refused(compoundFileRefusal(file, shown).value_or(QStringLiteral("%1 不是 Excel 工作簿（.xlsx）文件！").arg(shown)));
    QString workbook;
    for (const Relationship& r : relationshipsOf(pkg, QString()))
        if (isType(r, "officeDocument") && workbook.isEmpty()) workbook = r.target;
    if (workbook.isEmpty() || !pkg.has(workbook)) workbook = QStringLiteral("xl/workbook.xml");
    if (!pkg.has(workbook))
        return refused(QStringLiteral("%1 不是 Excel 工作簿（.xlsx）文件！").arg(shown));
    // Sheets in workbook order with their relationship ids; the relationships name their parts.
    QList<QPair<QString, QString>> sheets;
    CellFormats formats;
    pkg.scan(workbook, [&](XmlScanner& x) {
        if (x.name() == "sheet") {
            sheets.append({x.attribute("name"), x.attribute("id")});
        } else if (x.name() == "workbookPr") {
            const QString d = x.attribute("date1904");
            formats.date1904 = d == QLatin1String("1") || d.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        }
    });
    QHash<QString, QString> targets;  // worksheets' parts by relationship id
    QString stylesPart, stringsPart;
    for (const Relationship& r : relationshipsOf(pkg, workbook)) {
        if (isType(r, "styles")) stylesPart = r.target;
        else if (isType(r, "sharedStrings")) stringsPart = r.target;
        // Sheets that hold no cells are not offered; a sheet of a type not known is tried as a worksheet.
        else if (!isType(r, "chartsheet") && !isType(r, "dialogsheet") && !isType(r, "macrosheet") &&
                 !isType(r, "xlMacrosheet") && !isType(r, "xlIntlMacrosheet"))
            targets.insert(r.id, r.target);
    }
    const QString folder = workbook.left(std::max<qsizetype>(0, workbook.lastIndexOf(QLatin1Char('/'))));
    if (stylesPart.isEmpty()) stylesPart = partName(folder, QStringLiteral("styles.xml"));
    if (stringsPart.isEmpty()) stringsPart = partName(folder, QStringLiteral("sharedStrings.xml"));
    QStringList names;
    QStringList parts;
    for (const auto& s : sheets) {
        if (!targets.contains(s.second)) continue;  // a chart sheet, or a sheet without its part
        names << s.first;
        parts << targets.value(s.second);
    }
    if (info) info->sheets = names;
    const int chosen = sheet.isEmpty() ? 0 : int(names.indexOf(sheet));
    if (chosen < 0 || chosen >= names.size())
        return refused(sheet.isEmpty() ? QStringLiteral("%1 中没有工作表！").arg(shown)
                                 : QStringLiteral("%1 中没有名为“%2”的工作表！").arg(shown, sheet));
    const QString sheetName = names.at(chosen);
    if (info) info->sheet = sheetName;
    const QString sheetPart = parts.at(chosen);

    SharedStrings strings(pkg.stream(stringsPart, ReadLimits::kMaxSharedStrings));
    if (pkg.has(stylesPart)) readFormats(pkg.part(stylesPart), stylesPart, &formats);

    const std::unique_ptr<QIODevice> xml = pkg.stream(sheetPart, ReadLimits::kMaxStreamedPart);
    if (!xml || xml->peek(1).isEmpty()) {
        pkg.confirm();
        return refused(QStringLiteral("%1 的工作表“%2”无法读取！").arg(shown, sheetName));
    }
    QString broken;
    const bool scanned = scanSheetPart(xml.get(), strings, formats, sink, info, &broken);
    if (info && info->expectedRows > 0) {
        // The rows the sheet claims are room made at once: no more than its bytes can hold. Some writers
        // give the whole grid as the range, and a damaged or hostile file may claim anything; a row takes
        // at least a dozen bytes of the part and a few of the packed file.
        const qint64 packed = pkg.packedSize(sheetPart);
        info->expectedRows = std::min<qsizetype>(info->expectedRows, qsizetype(packed / 4));
    }
    pkg.confirm();
    if (scanned) return std::nullopt;
    return refused(QStringLiteral("%1 的工作表“%2”已损坏：%3").arg(shown, sheetName, broken));
}

}  // namespace

std::optional<Refusal> scanXlsx(const QString& file, const RowSink& sink, const QString& sheet, SheetRows* info) {
    const QString shown = QFileInfo(file).fileName();
    if (!QFileInfo::exists(file))
        return refused(QStringLiteral("文件 %1 不存在！").arg(shown));
    return scanPackage(file, shown, sink, sheet, info);
}

}  // namespace tv::exchange
