#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

class QIODevice;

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
    qsizetype find(const char* what, qsizetype from);
    qsizetype findChar(char what, qsizetype from);
    bool skipPast(const char* what);
    qsizetype tagEnd();
    QString decode(QByteArrayView raw, bool lineEnds);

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
    QByteArray m_open;
    std::vector<qsizetype> m_openAt;
    // Where the buffer starts in the part: lines before it, characters since the last line end before it.
    qint64 m_lines = 0;
    qint64 m_columns = 0;
    QString m_error;
};

}  // namespace tv::exchange
