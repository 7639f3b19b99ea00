#include "exchange/sheetreader.h"

#include "exchange/exporttable.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
#include <zip.h>

namespace tv::exchange {

namespace {

// One part of the package, read whole; empty when the package has no part of that name.
class Package {
public:
    explicit Package(const QString& file) {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    }
    ~Package() {
        if (m_zip) zip_discard(m_zip);
    }
    bool isOpen() const { return m_zip != nullptr; }
    bool has(const QString& name) const { return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }
    QByteArray part(const QString& name) const {
        QByteArray out;
        if (!m_zip) return out;
        zip_file_t* f = zip_fopen(m_zip, name.toUtf8().constData(), 0);
        if (!f) return out;
        char buffer[65536];
        for (zip_int64_t n; (n = zip_fread(f, buffer, sizeof buffer)) > 0;) out.append(buffer, qsizetype(n));
        zip_fclose(f);
        return out;
    }
    // A part read as it is unpacked, a piece at a time: a large sheet is never held whole. nullptr when the
    // package has no part of that name.
    std::unique_ptr<QIODevice> stream(const QString& name) const;

private:
    zip_t* m_zip = nullptr;
};

// One part of the package as a sequential device over libzip's reader.
class PartDevice : public QIODevice {
public:
    explicit PartDevice(zip_file_t* file) : m_file(file) { open(QIODevice::ReadOnly); }
    ~PartDevice() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_end) return -1;
        if (maxSize <= 0) return 0;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n <= 0) {
            m_end = true;  // the part's end, or a broken package: the XML reader tells which
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool atEnd() const override { return m_end && QIODevice::atEnd(); }

private:
    zip_file_t* m_file;
    bool m_end = false;
};

std::unique_ptr<QIODevice> Package::stream(const QString& name) const {
    if (!m_zip) return nullptr;
    zip_file_t* f = zip_fopen(m_zip, name.toUtf8().constData(), 0);
    if (!f) return nullptr;
    return std::make_unique<PartDevice>(f);
}

// Column index (0-based) of a cell reference "AB12"; -1 when it has no letters.
int columnOf(QStringView ref) {
    int col = 0;
    int letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z') col = col * 26 + (u - 'A' + 1);
        else if (u >= 'a' && u <= 'z') col = col * 26 + (u - 'a' + 1);
        else break;
        ++letters;
    }
    return letters ? col - 1 : -1;
}

// The text of a string item (<si> or <is>): its <t> elements, rich-text runs joined, phonetic hints left out.
QString stringItem(QXmlStreamReader& x) {
    const QStringView end = x.name();
    const QString endName = end.toString();
    QString text;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh")) ++phonetic;
            else if (x.name() == QLatin1String("t") && phonetic == 0) text += x.readElementText();
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh")) --phonetic;
            else if (x.name() == endName) break;
        }
    }
    return text;
}

QStringList sharedStrings(QIODevice* xml) {
    QStringList out;
    if (!xml) return out;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si")) out << stringItem(x);
    }
    return out;
}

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

// For every cell style (index of <cellXfs>), whether it shows a date.
QVector<bool> dateStyles(const QByteArray& xml) {
    QSet<int> dateFormats;
    for (int id = 14; id <= 22; ++id) dateFormats.insert(id);
    for (int id : {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 45, 46, 47, 50, 51, 52, 53, 54, 55, 56, 57, 58})
        dateFormats.insert(id);
    QVector<bool> out;
    QXmlStreamReader x(xml);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                const QString code = x.attributes().value(QLatin1String("formatCode")).toString();
                if (isDateFormat(code)) dateFormats.insert(id);
                else dateFormats.remove(id);
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                out << dateFormats.contains(x.attributes().value(QLatin1String("numFmtId")).toInt());
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return out;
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

// The part a relationship target names, from the folder of the part that holds the relationship.
QString partName(const QString& folder, const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

}  // namespace

QString excelDateText(double serial) {
    // Day 0 is 1899-12-30 for every serial after the invented 1900-02-29 (serial 60).
    double days = std::floor(serial);
    double fraction = serial - days;
    if (serial < 60) days += 1;
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    const int seconds = int(std::llround(fraction * 86400.0));
    if (seconds == 0 || seconds == 86400) return date.addDays(seconds == 86400 ? 1 : 0).toString(QStringLiteral("yyyy-MM-dd"));
    const QTime t = QTime(0, 0).addSecs(seconds);
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("hh:mm:ss"));
}

bool readXlsx(const QString& file, SheetRows* out, QString* error, const QString& sheet) {
    *out = SheetRows{};
    const QString shown = QFileInfo(file).fileName();
    if (!QFileInfo::exists(file)) {
        *error = QStringLiteral("文件 %1 不存在！").arg(shown);
        return false;
    }
    Package pkg(file);
    if (!pkg.isOpen() || !pkg.has(QStringLiteral("xl/workbook.xml"))) {
        *error = QStringLiteral("%1 不是 Excel 工作簿（.xlsx）文件！").arg(shown);
        return false;
    }
    // Sheets in workbook order with their relationship ids; the relationships name their parts.
    QList<QPair<QString, QString>> sheets;
    {
        QXmlStreamReader x(pkg.part(QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                QString rid;
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id")) rid = a.value().toString();
                sheets.append({x.attributes().value(QLatin1String("name")).toString(), rid});
            }
        }
    }
    QHash<QString, QString> targets;
    {
        QXmlStreamReader x(pkg.part(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship"))
                targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                               partName(QStringLiteral("xl"), x.attributes().value(QLatin1String("Target")).toString()));
        }
    }
    for (const auto& s : sheets) out->sheets << s.first;
    int chosen = sheet.isEmpty() ? 0 : int(out->sheets.indexOf(sheet));
    if (chosen < 0 || chosen >= sheets.size()) {
        *error = sheet.isEmpty() ? QStringLiteral("%1 中没有工作表！").arg(shown)
                                 : QStringLiteral("%1 中没有名为“%2”的工作表！").arg(shown, sheet);
        return false;
    }
    out->sheet = sheets.at(chosen).first;
    const QString sheetPart = targets.value(sheets.at(chosen).second);

    QString stringsPart = QStringLiteral("xl/sharedStrings.xml");
    QString stylesPart = QStringLiteral("xl/styles.xml");
    const QStringList strings = sharedStrings(pkg.stream(stringsPart).get());
    const QVector<bool> dates = dateStyles(pkg.part(stylesPart));

    const std::unique_ptr<QIODevice> xml = pkg.stream(sheetPart);
    if (!xml || xml->peek(1).isEmpty()) {
        *error = QStringLiteral("%1 的工作表“%2”无法读取！").arg(shown, out->sheet);
        return false;
    }
    QXmlStreamReader x(xml.get());
    int rowNumber = 0;  // 1-based row of the sheet
    QStringList row;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            const int r = x.attributes().value(QLatin1String("r")).toInt();
            rowNumber = r > 0 ? r : rowNumber + 1;
            while (out->rows.size() < rowNumber - 1) out->rows.append(QStringList());
            row.clear();
        } else if (x.isEndElement() && x.name() == QLatin1String("row")) {
            while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
            out->rows.append(row);
        } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
            const QXmlStreamAttributes a = x.attributes();
            int col = columnOf(a.value(QLatin1String("r")));
            if (col < 0) col = int(row.size());
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString value;
            bool haveInline = false;
            QString inlineText;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("v")) value = x.readElementText();
                else if (x.isStartElement() && x.name() == QLatin1String("is")) {
                    inlineText = stringItem(x);
                    haveInline = true;
                } else if (x.isEndElement() && x.name() == QLatin1String("c")) break;
            }
            QString text;
            if (type == QLatin1String("s")) {
                text = strings.value(value.toInt());
            } else if (type == QLatin1String("inlineStr") || haveInline) {
                text = inlineText;
            } else if (type == QLatin1String("b")) {
                text = value == QLatin1String("1") ? QStringLiteral("TRUE") : value.isEmpty() ? QString() : QStringLiteral("FALSE");
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                text = value;
            } else if (type == QLatin1String("d")) {
                text = value.left(10) == value ? value : value.replace(QLatin1Char('T'), QLatin1Char(' '));
            } else if (!value.isEmpty()) {
                bool ok = false;
                const double v = value.toDouble(&ok);
                text = ok && style >= 0 && style < dates.size() && dates.at(style) ? excelDateText(v) : numberText(value);
            }
            while (row.size() <= col) row.append(QString());
            row[col] = text;
        }
    }
    if (x.hasError()) {
        *error = QStringLiteral("%1 的工作表“%2”已损坏：%3").arg(shown, out->sheet, x.errorString());
        return false;
    }
    while (!out->rows.isEmpty() && out->rows.last().isEmpty()) out->rows.removeLast();
    return true;
}

SheetRows parseCsv(const QByteArray& raw) {
    SheetRows out;
    QByteArray bytes = raw;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            QStringDecoder gb("GB18030");
            text = gb.decode(bytes);
        }
    }
    // The separator the first line uses most outside quotes.
    QChar sep = QLatin1Char(',');
    {
        int counts[3] = {0, 0, 0};
        bool quoted = false;
        for (QChar c : text) {
            if (c == QLatin1Char('"')) quoted = !quoted;
            else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) break;
            else if (!quoted && c == QLatin1Char(',')) ++counts[0];
            else if (!quoted && c == QLatin1Char(';')) ++counts[1];
            else if (!quoted && c == QLatin1Char('\t')) ++counts[2];
        }
        if (counts[1] > counts[0] && counts[1] >= counts[2]) sep = QLatin1Char(';');
        else if (counts[2] > counts[0] && counts[2] > counts[1]) sep = QLatin1Char('\t');
    }
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;  // the row has a character
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            any = true;
        } else if (c == sep) {
            row << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            row << field;
            field.clear();
            if (!any) row.clear();
            while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
            out.rows.append(row);
            row.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        row << field;
        while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
        out.rows.append(row);
    }
    while (!out.rows.isEmpty() && out.rows.last().isEmpty()) out.rows.removeLast();
    return out;
}

bool readCsv(const QString& file, SheetRows* out, QString* error) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("文件 %1 无法打开：%2").arg(QFileInfo(file).fileName(), f.errorString());
        return false;
    }
    *out = parseCsv(f.readAll());
    return true;
}

bool readSheet(const QString& file, SheetRows* out, QString* error, const QString& sheet) {
    switch (formatOf(file)) {
    case Format::Xlsx: return readXlsx(file, out, error, sheet);
    case Format::Csv: return readCsv(file, out, error);
    case Format::Unknown: break;
    }
    *error = QStringLiteral("只能导入 .xlsx 或 .csv 文件！");
    return false;
}

}  // namespace tv::exchange
