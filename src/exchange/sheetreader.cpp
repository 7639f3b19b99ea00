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
#include <cstring>
#include <limits>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <zip.h>

namespace tv::exchange {

namespace {

// Why a file cannot be read on: thrown inside the reader and caught where it reads the file, which turns
// it into one line for the operator. damaged: the bytes are broken (else the file asks more than the
// reader's limits allow).
struct FileRefused {
    QString why;
    bool damaged = true;
};

QString sizeText(qint64 bytes) {
    if (bytes >= (qint64(1) << 30)) return QStringLiteral("%1 GB").arg(double(bytes) / double(qint64(1) << 30), 0, 'f', 1);
    if (bytes >= (qint64(1) << 20)) return QStringLiteral("%1 MB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
    return QStringLiteral("%1 字节").arg(bytes);
}

// A part's name as a message quotes it: the file chooses it, so control characters (a NUL, a terminal's
// escape sequences) are shown as ? and a long name is cut.
QString shownPart(const QString& name) {
    QString out;
    for (QChar c : name.left(80)) out += c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(u'?') : c;
    return name.size() > 80 ? out + QStringLiteral("…") : out;
}

// A part's name as the package's directory gives it, compared so: some writers use backslashes or a
// leading slash, and part names ignore case.
QString normalPart(QString name) {
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
    return name.toLower();
}

// What a read error of libzip means, in words.
QString zipErrorText(int code) {
    switch (code) {
    case ZIP_ER_CRC: return QStringLiteral("校验和不符");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("压缩的数据有误");
    case ZIP_ER_EOF:
    case ZIP_ER_READ: return QStringLiteral("数据不完整");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("压缩方式不支持");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("已加密");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    default: break;
    }
    return QStringLiteral("读取出错（代码 %1）").arg(code);
}

// The package (a zip of XML parts). Each part is checked before it is read: its unpacked size against the
// limits, and against what its packed bytes can hold. A read error of any part (a checksum that does not
// match, broken compressed data, fewer or more bytes than the directory says) is the whole file's.
class Package {
public:
    explicit Package(const QString& file) {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
        if (!m_zip) return;
        const zip_int64_t n = zip_get_num_entries(m_zip, 0);
        if (n > ReadLimits::kMaxParts) {
            zip_discard(std::exchange(m_zip, nullptr));  // no destructor runs for a constructor that throws
            throw FileRefused{QStringLiteral("有 %1 个部件，超过 %2 个").arg(n).arg(ReadLimits::kMaxParts), false};
        }
        for (zip_int64_t i = 0; i < n; ++i)
            if (const char* name = zip_get_name(m_zip, zip_uint64_t(i), 0)) m_entries.insert(normalPart(QString::fromUtf8(name)), zip_uint64_t(i));
    }
    ~Package() {
        if (m_zip) zip_discard(m_zip);
    }
    bool isOpen() const { return m_zip != nullptr; }
    bool has(const QString& name) const { return m_entries.contains(normalPart(name)); }
    // The part read whole; empty when the package has none of that name.
    QByteArray part(const QString& name) const {
        QByteArray out;
        const std::unique_ptr<QIODevice> in = open(name, ReadLimits::kMaxWholePart);
        if (!in) return out;
        char buffer[65536];
        for (qint64 n; (n = in->read(buffer, sizeof buffer)) > 0;) out.append(buffer, qsizetype(n));
        confirm();
        return out;
    }
    // A part read as it is unpacked, a piece at a time: a large sheet is never held whole. nullptr when the
    // package has no part of that name.
    std::unique_ptr<QIODevice> stream(const QString& name, qint64 limit = ReadLimits::kMaxStreamedPart) const {
        return open(name, limit);
    }
    // The packed size of a part (0 when unknown).
    qint64 packedSize(const QString& name) const { return stat(name).comp_size; }
    // Refuses the file when a part read so far was broken.
    void confirm() const {
        if (!m_damage.isEmpty()) throw FileRefused{m_damage};
    }
    // A read error of a part: the first one is kept.
    void damage(const QString& part, const QString& why) const {
        if (m_damage.isEmpty()) m_damage = QStringLiteral("%1 %2").arg(shownPart(part), why);
    }

private:
    zip_stat_t stat(const QString& name) const {
        zip_stat_t st;
        zip_stat_init(&st);
        const auto it = m_entries.constFind(normalPart(name));
        if (!m_zip || it == m_entries.cend() || zip_stat_index(m_zip, *it, 0, &st) != 0) zip_stat_init(&st);
        if (!(st.valid & ZIP_STAT_SIZE)) st.size = 0;
        if (!(st.valid & ZIP_STAT_COMP_SIZE)) st.comp_size = 0;
        return st;
    }
    std::unique_ptr<QIODevice> open(const QString& name, qint64 limit) const;

    zip_t* m_zip = nullptr;
    QHash<QString, zip_uint64_t> m_entries;  // by normalPart()
    mutable QString m_damage;
};

// One part of the package as a sequential device over libzip's reader. A read error ends the part and
// marks the package damaged: the readers over it cannot tell an error from the end.
class PartDevice : public QIODevice {
public:
    PartDevice(zip_file_t* file, const Package& package, QString name, qint64 size)
        : m_file(file), m_package(package), m_name(std::move(name)), m_size(size) {
        open(QIODevice::ReadOnly);
    }
    ~PartDevice() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_end) return -1;
        if (maxSize <= 0) return 0;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) return broken(zipErrorText(zip_error_code_zip(zip_file_get_error(m_file))));
        if (n == 0) {
            if (m_read != m_size) return broken(QStringLiteral("比目录所记的短"));
            m_end = true;
            return -1;
        }
        m_read += n;
        // Never more than the directory says: the limits were checked against it.
        if (m_read > m_size) return broken(QStringLiteral("比目录所记的长"));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool atEnd() const override { return m_end && QIODevice::atEnd(); }

private:
    qint64 broken(const QString& why) {
        m_package.damage(m_name, why);
        m_end = true;
        return -1;
    }
    zip_file_t* m_file;
    const Package& m_package;
    QString m_name;
    qint64 m_size;
    qint64 m_read = 0;
    bool m_end = false;
};

std::unique_ptr<QIODevice> Package::open(const QString& name, qint64 limit) const {
    const auto it = m_entries.constFind(normalPart(name));
    if (!m_zip || it == m_entries.cend()) return nullptr;
    const zip_stat_t st = stat(name);
    const qint64 size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(std::numeric_limits<qint64>::max())));
    if (size > limit)
        throw FileRefused{QStringLiteral("%1 解压后有 %2，超过 %3 的上限").arg(shownPart(name), sizeText(size), sizeText(limit)), false};
    if (size > ReadLimits::kRatioFrom && qint64(st.comp_size) * ReadLimits::kMaxRatio < size)
        throw FileRefused{QStringLiteral("%1 由 %2 解压为 %3，不像表格的数据").arg(shownPart(name), sizeText(qint64(st.comp_size)), sizeText(size)), false};
    zip_file_t* f = zip_fopen_index(m_zip, *it, 0);
    if (!f) {
        zip_error_t* e = zip_get_error(m_zip);
        throw FileRefused{QStringLiteral("%1 %2").arg(shownPart(name), zipErrorText(zip_error_code_zip(e)))};
    }
    return std::make_unique<PartDevice>(f, *this, name, size);
}

// A part read whole by the XML reader: a part that is not well-formed, or has a document type (no
// spreadsheet part has one), is damaged.
void readWholePart(QXmlStreamReader& x, const QString& part, const std::function<void(QXmlStreamReader&)>& element) {
    while (!x.atEnd()) {
        x.readNext();
        if (x.tokenType() == QXmlStreamReader::DTD) throw FileRefused{QStringLiteral("%1 含有文档类型定义").arg(shownPart(part))};
        if (x.isStartElement()) element(x);
    }
    if (x.hasError())
        throw FileRefused{QStringLiteral("%1 第 %2 行第 %3 列的标记有误").arg(shownPart(part)).arg(x.lineNumber()).arg(x.columnNumber())};
}

// Column index (0-based) of a cell reference "AB12"; -1 when it has no letters. A reference past the last
// column (XFD) refuses the file: its letters are counted no further than the last column's three.
char16_t unitOf(QChar c) { return c.unicode(); }
char16_t unitOf(char c) { return uchar(c); }
template <typename Text>
int columnOf(Text ref) {
    int col = 0;
    int letters = 0;
    for (auto c : ref) {
        const char16_t u = unitOf(c);
        int value;
        if (u >= 'A' && u <= 'Z') value = u - 'A' + 1;
        else if (u >= 'a' && u <= 'z') value = u - 'a' + 1;
        else break;
        col = col * 26 + value;
        if (++letters > 3 || col > ReadLimits::kMaxColumns) {
            QString shown;
            for (auto ch : ref) {
                const char16_t v = unitOf(ch);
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
    return decodeEscapes(text);
}


// A small pull reader for the parts of a package as spreadsheet programs write them (UTF-8, elements,
// attributes, text, character references, CDATA, comments and processing instructions), several times
// faster than QXmlStreamReader on a sheet of tens of thousands of cells. It reads the part a piece at a
// time. Anything else (a document type, another encoding, a tag that does not close) stops it: the
// caller then reads the part again with QXmlStreamReader, which says what is wrong.
class PartScanner {
public:
    enum Token { Start, End, Text, Done, Failed };

    explicit PartScanner(QIODevice* device) : m_device(device) {}

    // The next token; for Start: name() and attribute(); a self-closing element gives Start, then End.
    Token next() {
        if (m_pendingEnd) {
            m_pendingEnd = false;
            return End;
        }
        if (!ensure(1)) return m_failed ? Failed : Done;
        const char* b = m_buffer.constData();
        if (b[m_pos] != '<') {
            qsizetype lt = findChar('<', 1);
            if (lt < 0) lt = m_buffer.size();  // text up to the end of the part
            m_text = QByteArrayView(m_buffer.constData() + m_pos, lt - m_pos);
            m_cdata = false;
            m_pos = lt;
            return Text;
        }
        if (!ensure(2)) return fail();
        const char second = m_buffer.at(m_pos + 1);
        if (second == '?') return skipPast("?>") ? next() : Failed;
        if (second == '!' && startsWith("<!--")) return skipPast("-->") ? next() : Failed;
        if (second == '!' && startsWith("<![CDATA[")) {
            const qsizetype end = find("]]>", 3);
            if (end < 0) return fail();
            m_text = QByteArrayView(m_buffer.constData() + m_pos + 9, end - m_pos - 9);
            m_cdata = true;
            m_pos = end + 3;
            return Text;
        }
        if (second == '!') return fail();  // a document type: not in a spreadsheet's parts
        const qsizetype close = tagEnd();
        if (close < 0) return fail();
        b = m_buffer.constData();
        const bool end = b[m_pos + 1] == '/';
        qsizetype i = m_pos + (end ? 2 : 1);
        const qsizetype nameStart = i;
        while (i < close && !isBlank(b[i]) && b[i] != '/' && b[i] != '>') ++i;
        m_name = localName(QByteArrayView(b + nameStart, i - nameStart));
        m_attributes.clear();
        if (!end) {
            for (;;) {
                while (i < close && isBlank(b[i])) ++i;
                if (i >= close || b[i] == '/' || b[i] == '>') break;
                const qsizetype an = i;
                while (i < close && !isBlank(b[i]) && b[i] != '=') ++i;
                const QByteArrayView aname = localName(QByteArrayView(b + an, i - an));
                while (i < close && isBlank(b[i])) ++i;
                if (i >= close || b[i] != '=') return fail();
                ++i;
                while (i < close && isBlank(b[i])) ++i;
                if (i >= close || (b[i] != '"' && b[i] != '\'')) return fail();
                const char quote = b[i++];
                const qsizetype vs = i;
                while (i < close && b[i] != quote) ++i;
                if (i >= close) return fail();
                m_attributes.emplace_back(aname, QByteArrayView(b + vs, i - vs));
                ++i;
            }
            m_pendingEnd = b[close - 1] == '/';
        }
        m_pos = close + 1;
        return end ? End : Start;
    }

    // An element's local name, compared with a literal byte for byte.
    struct Name {
        QByteArrayView bytes;
        template <size_t N>
        bool operator==(const char (&literal)[N]) const {
            return bytes.size() == qsizetype(N - 1) && std::memcmp(bytes.data(), literal, N - 1) == 0;
        }
    };
    Name name() const { return Name{m_name}; }
    // An attribute's value as it stands in the part (references not replaced); empty when there is none.
    QByteArrayView rawAttribute(const char* name) const {
        for (const auto& a : m_attributes)
            if (same(a.first, name)) return a.second;
        return {};
    }
    // An attribute's value, decoded; empty when there is none.
    QString attribute(const char* name) {
        for (const auto& a : m_attributes)
            if (same(a.first, name)) return decode(a.second, false);
        return {};
    }
    // The text token's characters, decoded (line ends as the XML reader gives them).
    QString text() { return m_cdata ? QString::fromUtf8(m_text) : decode(m_text, true); }
    // The text token's bytes as they stand (valid until the next token).
    QByteArrayView rawText() const { return m_text; }
    bool failed() const { return m_failed; }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool same(QByteArrayView a, const char* s) {
        const size_t n = std::strlen(s);
        return size_t(a.size()) == n && std::memcmp(a.data(), s, n) == 0;
    }
    static QByteArrayView localName(QByteArrayView n) {
        for (qsizetype i = n.size() - 1; i >= 0; --i)
            if (n[i] == ':') return n.sliced(i + 1);
        return n;
    }
    Token fail() {
        m_failed = true;
        return Failed;
    }
    bool startsWith(const char* s) {
        const qsizetype n = qsizetype(qstrlen(s));
        if (!ensure(n)) return false;
        return QByteArrayView(m_buffer.constData() + m_pos, n) == QByteArrayView(s, n);
    }
    // At least n bytes from the position, reading on as needed; false at the end of the part.
    bool ensure(qsizetype n) {
        while (m_buffer.size() - m_pos < n) {
            if (!more()) return false;
        }
        return true;
    }
    bool more() {
        if (m_end) return false;
        if (m_pos > 0) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        // What is left is one token not yet whole: a text or tag beyond any cell's length is not read on.
        if (m_buffer.size() > ReadLimits::kMaxTokenBytes)
            throw FileRefused{QStringLiteral("有超过 %1 个字符的单元格").arg(ReadLimits::kMaxCellText), false};
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + kPiece);
        const qint64 n = m_device->read(m_buffer.data() + at, kPiece);
        m_buffer.resize(at + std::max<qint64>(n, 0));
        if (n <= 0) m_end = true;
        if (at == 0 && n > 0 && m_first) {
            m_first = false;
            // UTF-8 only (a byte-order mark is allowed); UTF-16 and other encodings are the XML reader's.
            if (m_buffer.startsWith("\xEF\xBB\xBF")) m_buffer.remove(0, 3);
            else if (m_buffer.size() >= 2 && (uchar(m_buffer[0]) == 0xFE || uchar(m_buffer[0]) == 0xFF || m_buffer[0] == 0 || m_buffer[1] == 0))
                m_failed = true, m_end = true, m_buffer.clear();
            const qsizetype declEnd = m_buffer.indexOf("?>");
            if (m_buffer.startsWith("<?xml") && declEnd > 0) {
                const QByteArray decl = m_buffer.left(declEnd).toLower();
                const qsizetype enc = decl.indexOf("encoding");
                if (enc >= 0 && !decl.mid(enc).contains("utf-8")) m_failed = true, m_end = true, m_buffer.clear();
            }
        }
        return n > 0;
    }
    // Where `what` starts at or after the position + from, reading on as needed; -1 when the part ends first.
    qsizetype find(const char* what, qsizetype from) {
        qsizetype searched = m_pos + from;
        for (;;) {
            const qsizetype at = m_buffer.indexOf(what, searched);
            if (at >= 0) return at;
            searched = std::max(m_pos, m_buffer.size() - qsizetype(qstrlen(what)) + 1);
            const qsizetype before = m_pos;
            if (!more()) return -1;
            searched -= before - m_pos;  // the buffer moved down by what was read before the position
        }
    }
    // The same for one byte.
    qsizetype findChar(char what, qsizetype from) {
        qsizetype searched = m_pos + from;
        for (;;) {
            const char* b = m_buffer.constData();
            if (searched < m_buffer.size())
                if (const void* at = std::memchr(b + searched, what, size_t(m_buffer.size() - searched))) return static_cast<const char*>(at) - b;
            searched = m_buffer.size();
            const qsizetype before = m_pos;
            if (!more()) return -1;
            searched -= before - m_pos;
        }
    }
    bool skipPast(const char* what) {
        const qsizetype at = find(what, 1);
        if (at < 0) return fail(), false;
        m_pos = at + qsizetype(qstrlen(what));
        return true;
    }
    // The '>' that closes the tag at the position (quotes respected); -1 when there is none.
    qsizetype tagEnd() {
        qsizetype i = m_pos + 1;
        char quote = 0;
        for (;;) {
            const qsizetype size = m_buffer.size();
            const char* b = m_buffer.constData();
            for (; i < size; ++i) {
                const char c = b[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    return i;
                } else if (c == '<') {
                    return -1;
                }
            }
            const qsizetype before = m_pos;
            if (!more()) return -1;
            i -= before - m_pos;
        }
    }
    // Character and entity references replaced; in text, line ends made \n as XML reads them.
    QString decode(QByteArrayView raw, bool lineEnds) {
        if (!raw.contains('&') && !(lineEnds && raw.contains('\r'))) return QString::fromUtf8(raw);
        QByteArray out;
        out.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '\r' && lineEnds) {
                out += '\n';
                if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
                continue;
            }
            if (c != '&') {
                out += c;
                continue;
            }
            const qsizetype semi = raw.indexOf(';', i);
            if (semi < 0) {
                m_failed = true;
                return {};
            }
            const QByteArrayView ref = raw.sliced(i + 1, semi - i - 1);
            if (ref == "lt") out += '<';
            else if (ref == "gt") out += '>';
            else if (ref == "amp") out += '&';
            else if (ref == "quot") out += '"';
            else if (ref == "apos") out += '\'';
            else if (ref.startsWith('#')) {
                bool ok = false;
                const uint code = ref.startsWith("#x") ? ref.sliced(2).toByteArray().toUInt(&ok, 16)
                                                        : ref.sliced(1).toByteArray().toUInt(&ok, 10);
                if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                    m_failed = true;
                    return {};
                }
                const char32_t u = char32_t(code);
                out += QString::fromUcs4(&u, 1).toUtf8();
            } else {
                m_failed = true;  // an entity of a document type
                return {};
            }
            i = semi;
        }
        return QString::fromUtf8(out);
    }

    static constexpr qsizetype kPiece = 1 << 16;
    QIODevice* m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_end = false;
    bool m_first = true;
    bool m_failed = false;
    bool m_pendingEnd = false;
    bool m_cdata = false;
    QByteArrayView m_name;
    QByteArrayView m_text;
    std::vector<std::pair<QByteArrayView, QByteArrayView>> m_attributes;  // clear() keeps the room
};

// The text of a string item (<si> or <is>) as stringItem reads it, by the scanner.
QString scannedStringItem(PartScanner& x, bool* ok) {
    QString text;
    int phonetic = 0, depth = 0;
    bool inT = false;
    for (;;) {
        switch (x.next()) {
        case PartScanner::Start:
            ++depth;
            if (x.name() == "rPh") ++phonetic;
            else if (x.name() == "t" && phonetic == 0) inT = true;
            break;
        case PartScanner::End:
            if (depth == 0) return decodeEscapes(text);  // the item's own end
            --depth;
            if (x.name() == "rPh") --phonetic;
            else if (x.name() == "t") inT = false;
            break;
        case PartScanner::Text:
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
    using Open = std::function<std::unique_ptr<QIODevice>()>;
    // open: the part from its start (nullptr: the workbook has none).
    explicit SharedStrings(Open open) : m_open(std::move(open)), m_part(m_open()) {
        if (m_part) m_scanner = std::make_unique<PartScanner>(m_part.get());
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
    // The next string item; at the part's end the scanner goes.
    void readOne() {
        for (;;) {
            const PartScanner::Token t = m_scanner->next();
            if (t == PartScanner::Start && m_scanner->name() == "si") {
                bool ok = true;
                const QString s = scannedStringItem(*m_scanner, &ok);
                if (!ok) return readWithXmlReader();
                append(s);
                return;
            }
            if (t == PartScanner::Done && !m_scanner->failed()) {
                m_scanner.reset();
                return;
            }
            if (t == PartScanner::Done || t == PartScanner::Failed) return readWithXmlReader();
        }
    }
    // A part the scanner cannot read (another encoding, or a broken part): the XML reader reads it whole,
    // from the start. A broken part is the whole file's: its strings are not taken for empty ones.
    void readWithXmlReader() {
        m_scanner.reset();
        m_text.clear();
        m_starts.clear();
        const std::unique_ptr<QIODevice> part = m_open();
        if (!part) return;
        QXmlStreamReader x(part.get());
        readWholePart(x, QStringLiteral("共享字符串"), [&](QXmlStreamReader& r) {
            if (r.name() == QLatin1String("si")) append(stringItem(r));
        });
    }

    Open m_open;
    std::unique_ptr<QIODevice> m_part;
    std::unique_ptr<PartScanner> m_scanner;  // reading on; none once the part is read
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
    QXmlStreamReader x(xml);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.tokenType() == QXmlStreamReader::DTD) throw FileRefused{QStringLiteral("%1 含有文档类型定义").arg(shownPart(part))};
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                const QString code = x.attributes().value(QLatin1String("formatCode")).toString();
                if (isDateFormat(code)) dateFormats.insert(id);
                else dateFormats.remove(id);
                padding.insert(id, zeroPadding(code));
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                out->dates << dateFormats.contains(id);
                out->zeros << padding.value(id);
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    // A styles part the reader cannot read through keeps the styles read so far: they only format.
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

// Passes the rows of a sheet part by the scanner; false when it cannot read the part. last: the index of
// the last row passed (so that a second reader can go on after it).
bool scanSheetPart(QIODevice* xml, SharedStrings& strings, const CellFormats& formats, const RowSink& sink, int* last,
                   SheetRows* info) {
    PartScanner x(xml);
    int rowNumber = 0;  // 1-based row of the sheet
    QStringList row;
    for (;;) {
        const PartScanner::Token token = x.next();
        if (token == PartScanner::Done) return !x.failed();
        if (token == PartScanner::Failed) return false;
        if (token == PartScanner::Start && x.name() == "dimension" && info) {
            // The range the sheet uses ("A1:G20213"): its last row.
            const QByteArrayView ref = x.rawAttribute("ref");
            QByteArrayView end = ref.sliced(ref.lastIndexOf(':') + 1);
            while (!end.isEmpty() && !(end.front() >= '0' && end.front() <= '9')) end = end.sliced(1);
            info->expectedRows = std::max<qsizetype>(0, end.toInt());
        } else if (token == PartScanner::Start && x.name() == "row") {
            const int r = x.attribute("r").toInt();
            rowNumber = checkedRow(r > 0 ? r : rowNumber + 1);
            row.clear();
        } else if (token == PartScanner::End && x.name() == "row") {
            while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
            if (!row.isEmpty()) {
                *last = rowNumber - 1;
                if (!sink(rowNumber - 1, row)) return true;
            }
        } else if (token == PartScanner::Start && x.name() == "c") {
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
                case PartScanner::Start:
                    if (x.name() == "v") {
                        value.clear();
                        sharedIndex = -1;
                        for (PartScanner::Token t; (t = x.next()) != PartScanner::End;) {
                            if (t != PartScanner::Text) return false;  // an element inside a value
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
                        inlineText = scannedStringItem(x, &ok);
                        haveInline = true;
                        if (!ok) return false;
                    }
                    break;
                case PartScanner::End:
                    if (x.name() == "c") inCell = false;
                    break;
                case PartScanner::Text: break;
                default: return false;
                }
            }
            if (x.failed()) return false;  // a reference that is none: the XML reader says where
            while (row.size() <= col) row.append(QString());
            row[col] = sharedIndex >= 0 && value.isEmpty() ? strings.value(sharedIndex)
                                                           : cellText(type, value, haveInline, inlineText, style, strings, formats);
        }
    }
}

// The same by QXmlStreamReader, for a part the scanner cannot read; rows up to `after` were passed already.
// false with the reader's words when the part is broken.
bool readSheetPart(QIODevice* xml, SharedStrings& strings, const CellFormats& formats, const RowSink& sink, int after,
                   QString* error) {
    QXmlStreamReader x(xml);
    int rowNumber = 0;  // 1-based row of the sheet
    QStringList row;
    while (!x.atEnd()) {
        x.readNext();
        if (x.tokenType() == QXmlStreamReader::DTD) throw FileRefused{QStringLiteral("工作表含有文档类型定义")};
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            const int r = x.attributes().value(QLatin1String("r")).toInt();
            rowNumber = checkedRow(r > 0 ? r : rowNumber + 1);
            row.clear();
        } else if (x.isEndElement() && x.name() == QLatin1String("row")) {
            while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
            if (!row.isEmpty() && rowNumber - 1 > after && !sink(rowNumber - 1, row)) return true;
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
            while (row.size() <= col) row.append(QString());
            row[col] = cellText(type, value, haveInline, inlineText, style, strings, formats);
        }
    }
    if (x.hasError()) {
        *error = QStringLiteral("第 %1 行第 %2 列的标记有误").arg(x.lineNumber()).arg(x.columnNumber());
        return false;
    }
    return true;
}

// CSV text, fed a piece at a time, into rows: the separator is the one the first line uses most outside
// quotes; quoted fields hold separators, doubled quotes and line breaks.
class CsvParser {
public:
    explicit CsvParser(const RowSink& sink) : m_sink(sink) {}

    // false once the sink stopped.
    bool feed(QStringView text) {
        if (m_stopped) return false;
        if (!m_sepKnown) {
            m_head += text;
            if (!firstLineComplete()) return true;
            chooseSeparator();
            const QString head = std::exchange(m_head, QString());
            return parse(head);
        }
        return parse(text);
    }
    void finish() {
        if (!m_sepKnown) {
            chooseSeparator();
            const QString head = std::exchange(m_head, QString());
            parse(head);
        }
        if (m_stopped) return;
        m_pendingQuote = false;  // a closing quote at the very end
        if (m_any || !m_field.isEmpty()) endRow();
    }

private:
    bool firstLineComplete() const {
        bool quoted = false;
        for (QChar c : m_head) {
            if (c == QLatin1Char('"')) quoted = !quoted;
            else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) return true;
        }
        return false;
    }
    void chooseSeparator() {
        int counts[3] = {0, 0, 0};
        bool quoted = false;
        for (QChar c : m_head) {
            if (c == QLatin1Char('"')) quoted = !quoted;
            else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) break;
            else if (!quoted && c == QLatin1Char(',')) ++counts[0];
            else if (!quoted && c == QLatin1Char(';')) ++counts[1];
            else if (!quoted && c == QLatin1Char('\t')) ++counts[2];
        }
        if (counts[1] > counts[0] && counts[1] >= counts[2]) m_sep = u';';
        else if (counts[2] > counts[0] && counts[2] > counts[1]) m_sep = u'\t';
        m_sepKnown = true;
    }
    bool special(char16_t c) const { return c == m_sep || c == u'"' || c == u'\r' || c == u'\n'; }
    void endRow() {
        m_row << unguardCsvText(m_field);
        m_field.clear();
        if (!m_any) m_row.clear();
        while (!m_row.isEmpty() && m_row.last().isEmpty()) m_row.removeLast();
        if (!m_row.isEmpty() && !m_sink(m_index, m_row)) m_stopped = true;
        ++m_index;
        m_row.clear();
        m_any = false;
    }
    bool parse(QStringView text) {
        const char16_t* p = text.utf16();
        const qsizetype n = text.size();
        qsizetype i = 0;
        if (m_pendingCR) {
            m_pendingCR = false;
            if (n > 0 && p[0] == u'\n') ++i;
        }
        while (i < n && !m_stopped) {
            if (m_pendingQuote) {
                // A quote inside a quoted field: doubled, it is a quote; else the field's quotes end.
                m_pendingQuote = false;
                if (p[i] == u'"') {
                    m_field += QLatin1Char('"');
                    ++i;
                    continue;
                }
                m_quoted = false;
            }
            if (m_field.size() > ReadLimits::kMaxTokenBytes)  // a quote that never closes, or a line without end
                throw FileRefused{QStringLiteral("有超过 %1 个字符的单元格").arg(ReadLimits::kMaxCellText), false};
            if (m_quoted) {
                qsizetype j = i;
                while (j < n && p[j] != u'"') ++j;
                m_field += text.sliced(i, j - i);
                if (j < n) m_pendingQuote = true;
                i = j + 1;
                continue;
            }
            const char16_t c = p[i];
            if (!special(c)) {
                qsizetype j = i + 1;
                while (j < n && !special(p[j])) ++j;
                m_field += text.sliced(i, j - i);
                m_any = true;
                i = j;
            } else if (c == u'"' && m_field.isEmpty()) {
                m_quoted = true;
                m_any = true;
                ++i;
            } else if (c == u'"') {
                m_field += QLatin1Char('"');
                m_any = true;
                ++i;
            } else if (c == m_sep) {
                m_row << unguardCsvText(m_field);
                m_field.clear();
                m_any = true;
                ++i;
            } else {
                ++i;
                if (c == u'\r') {
                    if (i < n && p[i] == u'\n') ++i;
                    else if (i == n) m_pendingCR = true;
                }
                endRow();
            }
        }
        return !m_stopped;
    }

    const RowSink& m_sink;
    QString m_head;  // the text before the first line's end is known
    char16_t m_sep = u',';
    bool m_sepKnown = false;
    QStringList m_row;
    QString m_field;
    int m_index = 0;
    bool m_quoted = false;
    bool m_pendingQuote = false;  // a quote ended the last piece inside a quoted field
    bool m_pendingCR = false;     // a carriage return ended the last piece
    bool m_any = false;           // the row has a character
    bool m_stopped = false;
};

// Rows passed to a sink into a SheetRows: empty rows in the middle kept, none at the end.
RowSink collectInto(SheetRows* out) {
    return [out](int index, const QStringList& cells) {
        while (out->rows.size() < index) out->rows.append(QStringList());
        out->rows.append(cells);
        return true;
    };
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

namespace {

struct Relationship {
    QString id, type, target;  // target: the part it names
};

// The relationships of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" -> "_rels/.rels"),
// their targets as part names (backslashes as some writers give them read as slashes); external targets
// left out.
QList<Relationship> relationshipsOf(const Package& pkg, const QString& source) {
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : source.left(slash);
    const QString relsPart = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
                             source.mid(slash + 1) + QStringLiteral(".rels");
    QList<Relationship> out;
    if (!pkg.has(relsPart)) return out;
    QXmlStreamReader x(pkg.part(relsPart));
    readWholePart(x, relsPart, [&](QXmlStreamReader& r) {
        if (r.name() != QLatin1String("Relationship")) return;
        const QXmlStreamAttributes a = r.attributes();
        if (a.value(QLatin1String("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0) return;
        QString target = a.value(QLatin1String("Target")).toString();
        target.replace(QLatin1Char('\\'), QLatin1Char('/'));
        out << Relationship{a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                            partName(folder, target)};
    });
    return out;
}

// Whether a relationship's type is the given one (transitional and strict types end alike).
bool isType(const Relationship& r, const char* type) {
    return r.type.endsWith(QLatin1Char('/') + QLatin1String(type));
}

// A file that is no zip: an OLE compound file is either an encrypted workbook (it has an EncryptionInfo
// stream) or an old .xls workbook. The refusal that says so; nothing when it is neither.
std::optional<QString> compoundFileRefusal(const QString& file, const QString& shown) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.read(8) != QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return std::nullopt;
    // The stream names are in the directory sectors, as UTF-16: looked for in the first megabytes.
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
    QByteArray tail;
    for (qint64 seen = 0; seen < (qint64(64) << 20) && !f.atEnd();) {
        const QByteArray piece = tail + f.read(1 << 20);
        seen += piece.size() - tail.size();
        if (piece.contains(name))
            return QStringLiteral("文件 %1 有密码保护：请在表格程序中取消密码另存后再导入").arg(shown);
        tail = piece.right(name.size());
    }
    return QStringLiteral("文件 %1 是 Excel 97-2003 工作簿（.xls）：请在表格程序中另存为 .xlsx 后再导入").arg(shown);
}

// The rows of an .xlsx file's sheet to a sink; info gets the sheet names and the sheet read. The workbook
// is the part the package's relationships name, its sheets the parts the workbook's relationships name;
// the sheets listed are the worksheets (chart sheets hold no cells).
bool scanPackage(const QString& file, const QString& shown, const RowSink& sink, QString* error, const QString& sheet,
                 SheetRows* info) {
    Package pkg(file);
    if (!pkg.isOpen()) {
        *error = compoundFileRefusal(file, shown).value_or(QStringLiteral("%1 不是 Excel 工作簿（.xlsx）文件！").arg(shown));
        return false;
    }
    QString workbook;
    for (const Relationship& r : relationshipsOf(pkg, QString()))
        if (isType(r, "officeDocument") && workbook.isEmpty()) workbook = r.target;
    if (workbook.isEmpty() || !pkg.has(workbook)) workbook = QStringLiteral("xl/workbook.xml");
    if (!pkg.has(workbook)) {
        *error = QStringLiteral("%1 不是 Excel 工作簿（.xlsx）文件！").arg(shown);
        return false;
    }
    // Sheets in workbook order with their relationship ids; the relationships name their parts.
    QList<QPair<QString, QString>> sheets;
    CellFormats formats;
    {
        QXmlStreamReader x(pkg.part(workbook));
        readWholePart(x, workbook, [&](QXmlStreamReader& r) {
            if (r.name() == QLatin1String("sheet")) {
                QString rid;
                for (const QXmlStreamAttribute& a : r.attributes())
                    if (a.name() == QLatin1String("id")) rid = a.value().toString();
                sheets.append({r.attributes().value(QLatin1String("name")).toString(), rid});
            } else if (r.name() == QLatin1String("workbookPr")) {
                const QStringView d = r.attributes().value(QLatin1String("date1904"));
                formats.date1904 = d == QLatin1String("1") || d.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            }
        });
    }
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
    if (chosen < 0 || chosen >= names.size()) {
        *error = sheet.isEmpty() ? QStringLiteral("%1 中没有工作表！").arg(shown)
                                 : QStringLiteral("%1 中没有名为“%2”的工作表！").arg(shown, sheet);
        return false;
    }
    const QString sheetName = names.at(chosen);
    if (info) info->sheet = sheetName;
    const QString sheetPart = parts.at(chosen);

    SharedStrings strings([&pkg, &stringsPart] { return pkg.stream(stringsPart, ReadLimits::kMaxSharedStrings); });
    if (pkg.has(stylesPart)) readFormats(pkg.part(stylesPart), stylesPart, &formats);

    const std::unique_ptr<QIODevice> xml = pkg.stream(sheetPart);
    if (!xml || xml->peek(1).isEmpty()) {
        pkg.confirm();
        *error = QStringLiteral("%1 的工作表“%2”无法读取！").arg(shown, sheetName);
        return false;
    }
    int last = -1;
    const bool scanned = scanSheetPart(xml.get(), strings, formats, sink, &last, info);
    if (info && info->expectedRows > 0) {
        // The rows the sheet claims are room made at once: no more than its bytes can hold. Some writers
        // give the whole grid as the range, and a damaged or hostile file may claim anything; a row takes
        // at least a dozen bytes of the part and a few of the packed file.
        const qint64 packed = pkg.packedSize(sheetPart);
        info->expectedRows = std::min<qsizetype>(info->expectedRows, qsizetype(packed / 4));
    }
    pkg.confirm();
    if (scanned) return true;
    // The scanner could not read on: the XML reader reads the part again from the start, passes the rows
    // after the ones passed, and says what is wrong.
    const std::unique_ptr<QIODevice> again = pkg.stream(sheetPart);
    QString broken;
    const bool read = readSheetPart(again.get(), strings, formats, sink, last, &broken);
    pkg.confirm();
    if (read) return true;
    *error = QStringLiteral("%1 的工作表“%2”已损坏：%3").arg(shown, sheetName, broken);
    return false;
}

// The line for the operator of a file refused as it was read.
QString refusedText(const QString& shown, const FileRefused& r) {
    return r.damaged ? QStringLiteral("文件已损坏（%1：%2），没有导入任何数据").arg(shown, r.why)
                     : QStringLiteral("文件 %1 不能导入（%2），没有导入任何数据").arg(shown, r.why);
}

bool scanXlsx(const QString& file, const RowSink& sink, QString* error, const QString& sheet, SheetRows* info) {
    const QString shown = QFileInfo(file).fileName();
    if (!QFileInfo::exists(file)) {
        *error = QStringLiteral("文件 %1 不存在！").arg(shown);
        return false;
    }
    return scanPackage(file, shown, sink, error, sheet, info);
}

bool scanCsv(const QString& file, const RowSink& sink, QString* error, SheetRows* info) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("文件 %1 无法打开：%2").arg(QFileInfo(file).fileName(), f.errorString());
        return false;
    }
    constexpr qint64 kPiece = 1 << 16;
    const QByteArray head = f.peek(3);
    const bool utf16le = head.startsWith("\xFF\xFE"), utf16be = head.startsWith("\xFE\xFF");
    const bool bom = head == QByteArray("\xEF\xBB\xBF");
    // One pass before the rows: UTF-16 by its byte-order mark (a spreadsheet's "Unicode text"); else
    // UTF-8 (with or without its mark) unless a byte is not, then GB18030; and, when asked, about a row a
    // line (a line break in a quoted field counts one too many; 0x0A is never a part of a UTF-8 or GB18030
    // character, and in UTF-16 it is a line end only as a whole unit).
    bool utf8 = !utf16le && !utf16be;
    QStringDecoder probe(QStringDecoder::Utf8);
    qsizetype lines = 0;
    for (bool probing = utf8 && !bom; (probing || info) && !f.atEnd();) {
        const QByteArray piece = f.read(kPiece);  // an even count of bytes: UTF-16 units stay whole
        if (info && utf8) lines += piece.count('\n');
        for (qsizetype i = 0; info && !utf8 && i + 1 < piece.size(); i += 2)
            if (piece.at(utf16le ? i : i + 1) == '\n' && piece.at(utf16le ? i + 1 : i) == 0) ++lines;
        if (!probing) continue;
        const QString decoded = probe.decode(piece);  // decoding happens on this conversion
        if (probe.hasError()) utf8 = probing = false;
    }
    if (info) info->expectedRows = lines + 1;
    f.seek(utf16le || utf16be ? 2 : bom ? 3 : 0);
    QStringDecoder decoder = utf16le ? QStringDecoder(QStringDecoder::Utf16LE)
                             : utf16be ? QStringDecoder(QStringDecoder::Utf16BE)
                             : utf8    ? QStringDecoder(QStringDecoder::Utf8)
                                       : QStringDecoder("GB18030");
    CsvParser parser(sink);
    while (!f.atEnd()) {
        const QString text = decoder.decode(f.read(kPiece));
        if (!parser.feed(text)) return true;
    }
    parser.finish();
    return true;
}

}  // namespace

QString unreadableText(const QString& file) {
    return QStringLiteral("文件 %1 无法读取（太大，或已损坏），没有导入任何数据").arg(QFileInfo(file).fileName());
}

namespace {

// A read of a file whose refusal, or a lack of memory, becomes the operator's line.
template <typename Read>
bool guarded(const QString& file, QString* error, Read&& read) {
    try {
        return read();
    } catch (const FileRefused& r) {
        *error = refusedText(QFileInfo(file).fileName(), r);
    } catch (const std::bad_alloc&) {
        // Whatever the limits let through, memory may still run out: the file is refused, never the program.
        *error = unreadableText(file);
    }
    return false;
}

}  // namespace

bool scanSheet(const QString& file, const RowSink& sink, QString* error, const QString& sheet, SheetRows* info) {
    switch (formatOf(file)) {
    case Format::Xlsx: return guarded(file, error, [&] { return scanXlsx(file, sink, error, sheet, info); });
    case Format::Csv: return guarded(file, error, [&] { return scanCsv(file, sink, error, info); });
    case Format::Unknown: break;
    }
    *error = QStringLiteral("只能导入 .xlsx 或 .csv 文件！");
    return false;
}

RowSource readAhead(RowSource source) {
    return [source = std::move(source)](const RowSink& sink, QString* error) {
        using Batch = std::vector<std::pair<int, QStringList>>;
        constexpr size_t kBatchRows = 256, kBatches = 4;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Batch> queue;  // read, not yet passed on
        std::deque<Batch> spent;  // passed on: freed by the reader, whose memory they are
        bool done = false, ok = true, stop = false;
        QString readError;
        std::thread reader([&] {
            Batch batch;
            auto hand = [&](Batch&& b) {
                std::deque<Batch> freed;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return queue.size() < kBatches || stop; });
                    if (stop) return false;
                    queue.push_back(std::move(b));
                    freed.swap(spent);
                    changed.notify_all();
                }
                return true;  // `freed` goes here, outside the lock
            };
            bool read = true;
            QString failure;
            try {
                read = source(
                    [&](int index, const QStringList& cells) {
                        batch.emplace_back(index, cells);
                        if (batch.size() < kBatchRows) return true;
                        return hand(std::exchange(batch, Batch{}));
                    },
                    &failure);
            } catch (...) {
                // The source's own words are not the operator's (std::bad_alloc, a library's English).
                read = false;
                failure = QStringLiteral("文件读取出错，没有导入任何数据");
            }
            if (!batch.empty()) hand(std::move(batch));  // the rows read before an error too
            std::lock_guard lock(mutex);
            done = true;
            ok = read;
            readError = failure;
            changed.notify_all();
        });
        // However the passing on ends (a stopped sink, an exception), the reader is stopped and waited for.
        struct Joiner {
            std::function<void()> stopReader;
            ~Joiner() { stopReader(); }
        } joiner{[&] {
            {
                std::lock_guard lock(mutex);
                stop = true;  // a stopped sink: the reader gives up at its next batch
                changed.notify_all();
            }
            if (reader.joinable()) reader.join();
        }};
        // The rows are passed on here, on the caller's thread, batch by batch as the reader fills them.
        bool going = true;
        while (going) {
            Batch batch;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !queue.empty() || done; });
                if (queue.empty()) break;
                batch = std::move(queue.front());
                queue.pop_front();
                changed.notify_all();
            }
            for (const auto& [index, cells] : batch)
                if (!sink(index, cells)) {
                    going = false;
                    break;
                }
            std::lock_guard lock(mutex);
            spent.push_back(std::move(batch));
        }
        joiner.stopReader();
        if (!going) return true;
        if (!ok && error) *error = readError;
        return ok;
    };
}

RowSource fileRows(const QString& file, const QString& sheet) {
    return readAhead([file, sheet](const RowSink& sink, QString* error) { return scanSheet(file, sink, error, sheet); });
}

RowSource memoryRows(const SheetRows& rows) {
    return [&rows](const RowSink& sink, QString*) {
        for (int i = 0; i < rows.rows.size(); ++i)
            if (!rows.rows.at(i).isEmpty() && !sink(i, rows.rows.at(i))) break;
        return true;
    };
}

bool readSheetHead(const QString& file, SheetRows* out, QString* error, const QString& sheet, int count) {
    *out = SheetRows{};
    const RowSink collect = collectInto(out);
    return scanSheet(file, [&](int index, const QStringList& cells) { return index < count && collect(index, cells); }, error,
                     sheet, out);
}

bool readXlsx(const QString& file, SheetRows* out, QString* error, const QString& sheet) {
    *out = SheetRows{};
    return guarded(file, error, [&] { return scanXlsx(file, collectInto(out), error, sheet, out); });
}

SheetRows parseCsv(const QByteArray& raw) {
    SheetRows out;
    QString text;
    if (raw.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(raw.mid(3));
    } else if (raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(raw.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text = utf16.decode(raw.mid(2));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(raw);
        if (utf8.hasError()) {
            QStringDecoder gb("GB18030");
            text = gb.decode(raw);
        }
    }
    const RowSink collect = collectInto(&out);
    CsvParser parser(collect);
    try {
        parser.feed(text);
        parser.finish();
    } catch (const FileRefused&) {
        // bytes already in memory: the rows before the overlong cell
    }
    return out;
}

bool readCsv(const QString& file, SheetRows* out, QString* error) {
    *out = SheetRows{};
    return guarded(file, error, [&] { return scanCsv(file, collectInto(out), error, out); });
}

bool readSheet(const QString& file, SheetRows* out, QString* error, const QString& sheet) {
    *out = SheetRows{};
    return scanSheet(file, collectInto(out), error, sheet, out);
}

}  // namespace tv::exchange
