#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>

#include <cstring>
#include <string>
#include <optional>
#include <utility>
#include <vector>

namespace tv::exchange {

// The one XML reader of the sheet reader: a pull reader for the parts of a package as spreadsheet programs
// write them (elements, attributes, text, character references, CDATA, comments and processing
// instructions; UTF-8, or UTF-16 and the encodings Qt knows, turned to UTF-8 as they are read), several
// times faster than a general reader on a sheet of tens of thousands of cells. It reads a part a piece at
// a time and keeps the open elements, so that a tag that does not close, an end tag of another element or
// a part cut off are faults. A fault (and a document type, which no spreadsheet part has) ends the part:
// next() gives Failed and error() says where.
class XmlScanner {
public:
    enum Token { Start, End, Text, Done, Failed };

    explicit XmlScanner(QIODevice* device) : m_device(device) {}

    // The next token; for Start: name() and attribute(); a self-closing element gives Start, then End.
    Token next();

    // An element's local name, compared with a literal byte for byte.
    struct Name {
        QByteArrayView bytes;
        template <size_t N>
        bool operator==(const char (&literal)[N]) const {
            return bytes.size() == qsizetype(N - 1) && std::memcmp(bytes.data(), literal, N - 1) == 0;
        }
    };
    Name name() const { return Name{m_name}; }
    // An attribute's value (by its local name) as it stands in the part, references not replaced; empty when
    // there is none.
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
    // The text token's characters, decoded (line ends made \n as XML reads them).
    QString text() { return m_cdata ? QString::fromUtf8(m_text) : decode(m_text, true); }
    // The text token's bytes as they stand (valid until the next token).
    QByteArrayView rawText() const { return m_text; }

    bool failed() const { return m_failed; }
    // The part has a document type.
    bool doctype() const { return m_doctype; }
    // What is wrong with the part: where its markup is wrong, its encoding, its document type.
    QString error() const { return m_error; }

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
    // Ends the part with a fault of the markup at `at` (an offset in the buffer).
    Token fail(qsizetype at);
    Token failWith(QString why);
    Token element(qsizetype close);
    bool startsWith(const char* s);
    bool ensure(qsizetype n);
    bool more();
    void firstPiece();
    void drop(qsizetype n);
    static qint64 characters(const char* b, qsizetype n);
    qsizetype find(const char* what, qsizetype from);
    qsizetype findChar(char what, qsizetype from);
    bool skipPast(const char* what);
    qsizetype tagEnd();
    QString decode(QByteArrayView raw, bool lineEnds) {
        if (!raw.contains('&') && !(lineEnds && raw.contains('\r'))) return QString::fromUtf8(raw);
        return decodeReferences(raw, lineEnds);
    }
    QString decodeReferences(QByteArrayView raw, bool lineEnds);

    static constexpr qsizetype kPiece = 1 << 16;
    QIODevice* m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_tokenAt = 0;  // where the last token starts in the buffer
    bool m_end = false;
    bool m_first = true;
    bool m_failed = false;
    bool m_doctype = false;
    bool m_pendingEnd = false;
    bool m_cdata = false;
    bool m_rootSeen = false;
    std::optional<QStringDecoder> m_decoder;  // a part not in UTF-8
    QByteArrayView m_name;
    QByteArrayView m_text;
    std::vector<std::pair<QByteArrayView, QByteArrayView>> m_attributes;  // clear() keeps the room
    // The open elements' names, one after another, and where each starts.
    std::string m_open;
    std::vector<qsizetype> m_openAt;
    // Where the buffer starts in the part: lines before it, characters since the last line end before it.
    qint64 m_lines = 0;
    qint64 m_columns = 0;
    QString m_error;
};


// The scanner's steps over every token: here, so that a reader of a sheet has them inline.

// At least n bytes from the position, reading on as needed; false at the end of the part.
inline bool XmlScanner::ensure(qsizetype n) {
    while (m_buffer.size() - m_pos < n) {
        if (!more()) return false;
    }
    return true;
}

// Where the byte `what` is at or after the position + from, reading on as needed; -1 when the part ends first.
inline qsizetype XmlScanner::findChar(char what, qsizetype from) {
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

// The '>' that closes the tag at the position (quotes respected); -1 when there is none.
inline qsizetype XmlScanner::tagEnd() {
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

Q_ALWAYS_INLINE XmlScanner::Token XmlScanner::element(qsizetype close) {
    const char* b = m_buffer.constData();
    const bool end = b[m_pos + 1] == '/';
    qsizetype i = m_pos + (end ? 2 : 1);
    const qsizetype nameStart = i;
    while (i < close && !isBlank(b[i]) && b[i] != '/' && b[i] != '>') ++i;
    const QByteArrayView qualified(b + nameStart, i - nameStart);
    if (qualified.isEmpty()) return fail(m_pos);
    m_name = localName(qualified);
    m_attributes.clear();
    if (end) {
        // The end tag of the element open last, and nothing but blanks after its name.
        while (i < close && isBlank(b[i])) ++i;
        if (i != close || m_openAt.empty()) return fail(m_pos);
        const qsizetype at = m_openAt.back();
        if (QByteArrayView(m_open.data() + at, qsizetype(m_open.size()) - at) != qualified) return fail(m_pos);
        m_open.resize(size_t(at));
        m_openAt.pop_back();
        m_pos = close + 1;
        return End;
    }
    for (;;) {
        while (i < close && isBlank(b[i])) ++i;
        if (i >= close || b[i] == '/' || b[i] == '>') break;
        const qsizetype an = i;
        while (i < close && !isBlank(b[i]) && b[i] != '=') ++i;
        const QByteArrayView aname = localName(QByteArrayView(b + an, i - an));
        while (i < close && isBlank(b[i])) ++i;
        if (i >= close || b[i] != '=') return fail(m_pos);
        ++i;
        while (i < close && isBlank(b[i])) ++i;
        if (i >= close || (b[i] != '"' && b[i] != '\'')) return fail(m_pos);
        const char quote = b[i++];
        const qsizetype vs = i;
        while (i < close && b[i] != quote) ++i;
        if (i >= close) return fail(m_pos);
        m_attributes.emplace_back(aname, QByteArrayView(b + vs, i - vs));
        ++i;
    }
    // A second element at the top is no part of the document.
    if (m_openAt.empty() && m_rootSeen) return fail(m_pos);
    m_rootSeen = true;
    m_pendingEnd = b[close - 1] == '/';
    if (!m_pendingEnd) {
        m_openAt.push_back(qsizetype(m_open.size()));
        m_open.append(qualified.data(), size_t(qualified.size()));
    }
    m_pos = close + 1;
    return Start;
}

inline XmlScanner::Token XmlScanner::next() {
    if (m_failed) return Failed;
    if (m_pendingEnd) {
        m_pendingEnd = false;
        return End;
    }
    if (!ensure(1)) {
        if (m_failed) return Failed;
        // The end of the part: every element closed, and there was one.
        if (!m_openAt.empty() || !m_rootSeen) return fail(m_buffer.size());
        return Done;
    }
    m_tokenAt = m_pos;
    const char* b = m_buffer.constData();
    if (b[m_pos] != '<') {
        qsizetype lt = findChar('<', 1);
        if (lt < 0) lt = m_buffer.size();  // text up to the end of the part
        m_text = QByteArrayView(m_buffer.constData() + m_pos, lt - m_pos);
        m_cdata = false;
        m_pos = lt;
        return Text;
    }
    if (!ensure(2)) return fail(m_pos);
    const char second = m_buffer.at(m_pos + 1);
    if (second == '?') return skipPast("?>") ? next() : Failed;
    if (second == '!' && startsWith("<!--")) return skipPast("-->") ? next() : Failed;
    if (second == '!' && startsWith("<![CDATA[")) {
        const qsizetype end = find("]]>", 3);
        if (end < 0) return fail(m_pos);
        m_tokenAt = m_pos;
        m_text = QByteArrayView(m_buffer.constData() + m_pos + 9, end - m_pos - 9);
        m_cdata = true;
        m_pos = end + 3;
        return Text;
    }
    if (second == '!') {
        if (startsWith("<!DOCTYPE")) {
            m_doctype = true;
            return failWith(QStringLiteral("含有文档类型定义"));
        }
        return fail(m_pos);
    }
    const qsizetype close = tagEnd();
    if (close < 0) return fail(m_pos);
    m_tokenAt = m_pos;
    return element(close);
}

}  // namespace tv::exchange
