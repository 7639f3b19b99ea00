#include "exchange/csvreader.h"

#include "exchange/exporttable.h"
#include "exchange/readrefusal.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <utility>

namespace tv::exchange {

namespace {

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

}  // namespace

std::optional<Refusal> scanCsv(const QString& file, const RowSink& sink, SheetRows* info) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("文件 %1 无法打开：%2").arg(QFileInfo(file).fileName(), f.errorString()));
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
        if (!parser.feed(text)) return std::nullopt;
    }
    parser.finish();
    return std::nullopt;
}

}  // namespace tv::exchange
