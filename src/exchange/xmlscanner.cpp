#include "exchange/xmlscanner.h"

#include "exchange/readrefusal.h"
#include "exchange/sheetreader.h"

#include <QIODevice>

#include <algorithm>

namespace tv::exchange {



XmlScanner::Token XmlScanner::fail(qsizetype at) {
    if (m_failed) return Failed;
    // Line and column (in characters) of the place, as an editor shows them.
    at = std::clamp<qsizetype>(at, 0, m_buffer.size());
    const char* b = m_buffer.constData();
    qint64 line = m_lines + 1 + std::count(b, b + at, '\n'), column = m_columns;
    const void* last = memrchr(b, '\n', size_t(at));
    const qsizetype from = last ? static_cast<const char*>(last) - b + 1 : 0;
    column = (last ? 0 : column) + characters(b + from, at - from);
    return failWith(QStringLiteral("第 %1 行第 %2 列的标记有误").arg(line).arg(column + 1));
}

XmlScanner::Token XmlScanner::failWith(QString why) {
    if (!m_failed) m_error = std::move(why);
    m_failed = true;
    m_end = true;
    return Failed;
}

bool XmlScanner::startsWith(const char* s) {
    const qsizetype n = qsizetype(qstrlen(s));
    if (!ensure(n)) return false;
    return QByteArrayView(m_buffer.constData() + m_pos, n) == QByteArrayView(s, n);
}


// The bytes before the position are done with: what they held of lines is kept for the faults' places.
void XmlScanner::drop(qsizetype n) {
    const char* b = m_buffer.constData();
    qsizetype from = 0;
    if (const void* last = memrchr(b, '\n', size_t(n))) {
        from = static_cast<const char*>(last) - b + 1;
        m_lines += std::count(b, b + from, '\n');
        m_columns = 0;
    }
    m_columns += characters(b + from, n - from);
    m_buffer.remove(0, n);
}

// The UTF-8 characters of n bytes: the bytes that are no continuation byte (10xxxxxx), eight at a time.
qint64 XmlScanner::characters(const char* b, qsizetype n) {
    qint64 continuation = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 x;
        std::memcpy(&x, b + i, 8);
        // One bit a continuation byte, moved to the byte's lowest place, the eight summed by a multiply.
        continuation += qint64((((x & ~(x << 1) & 0x8080808080808080ULL) >> 7) * 0x0101010101010101ULL) >> 56);
    }
    for (; i < n; ++i) continuation += (uchar(b[i]) & 0xC0) == 0x80 ? 1 : 0;
    return n - continuation;
}

bool XmlScanner::more() {
    if (m_end) return false;
    if (m_pos > 0) {
        drop(m_pos);
        m_tokenAt -= std::min(m_tokenAt, m_pos);
        m_pos = 0;
    }
    // What is left is one token not yet whole: a text or tag beyond any cell's length is not read on.
    if (m_buffer.size() > ReadLimits::kMaxTokenBytes)
        throw FileRefused{QStringLiteral("有超过 %1 个字符的单元格").arg(ReadLimits::kMaxCellText), false};
    const qsizetype at = m_buffer.size();
    qint64 n;
    if (m_decoder) {
        // An even count of bytes: the decoder keeps a unit split between two pieces for the next one.
        const QByteArray raw = m_device->read(kPiece);
        n = raw.size();
        if (n > 0) m_buffer += QString(m_decoder->decode(raw)).toUtf8();
        if (m_decoder->hasError()) return failWith(QStringLiteral("有不属于其编码的字节")), false;
    } else {
        m_buffer.resize(at + kPiece);
        n = m_device->read(m_buffer.data() + at, kPiece);
        m_buffer.resize(at + std::max<qint64>(n, 0));
    }
    if (n <= 0) m_end = true;
    if (at == 0 && n > 0 && m_first) {
        m_first = false;
        firstPiece();
    }
    return n > 0 && !m_failed;
}

// The part's encoding, from its first bytes: UTF-8 (with or without a byte-order mark) as it stands; UTF-16
// by its mark or its zero bytes, and an encoding its declaration names, turned to UTF-8 from here on.
void XmlScanner::firstPiece() {
    const uchar b0 = uchar(m_buffer.at(0)), b1 = m_buffer.size() > 1 ? uchar(m_buffer.at(1)) : 0xFF;
    if (m_buffer.startsWith("\xEF\xBB\xBF")) {
        m_buffer.remove(0, 3);
        return;
    }
    std::optional<QStringDecoder> decoder;
    qsizetype skip = 0;
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) {
        decoder.emplace(QStringDecoder::Utf16LE);
        skip = b0 == 0xFF ? 2 : 0;
    } else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) {
        decoder.emplace(QStringDecoder::Utf16BE);
        skip = b0 == 0xFE ? 2 : 0;
    } else if (m_buffer.startsWith("<?xml")) {
        const qsizetype declEnd = m_buffer.indexOf("?>");
        const QByteArray decl = m_buffer.left(std::max<qsizetype>(declEnd, 0));
        const qsizetype enc = decl.indexOf("encoding");
        if (enc >= 0) {
            const qsizetype open = decl.indexOf('=', enc);
            QByteArray name = open < 0 ? QByteArray() : decl.mid(open + 1).trimmed();
            if (!name.isEmpty()) {
                const char quote = name.at(0);
                name = name.mid(1, name.indexOf(quote, 1) - 1);
            }
            const QByteArray lower = name.toLower();
            if (lower != "utf-8" && lower != "utf8") {
                decoder.emplace(name.constData());
                if (!decoder->isValid()) {
                    failWith(QStringLiteral("的编码“%1”无法读取").arg(shownPart(QString::fromLatin1(name))));
                    m_buffer.clear();
                    return;
                }
            }
        }
    }
    if (!decoder) return;
    m_decoder = std::move(decoder);
    const QByteArray raw = m_buffer.mid(skip);
    m_buffer = QString(m_decoder->decode(raw)).toUtf8();
    if (m_decoder->hasError()) failWith(QStringLiteral("有不属于其编码的字节"));
}

// Where `what` starts at or after the position + from, reading on as needed; -1 when the part ends first.
qsizetype XmlScanner::find(const char* what, qsizetype from) {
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


bool XmlScanner::skipPast(const char* what) {
    const qsizetype at = find(what, 1);
    if (at < 0) return fail(m_pos), false;
    m_pos = at + qsizetype(qstrlen(what));
    return true;
}


// Character and entity references replaced; in text, line ends made \n as XML reads them. A reference
// that is none (a bare &, an entity of a document type) is a fault at the token.
QString XmlScanner::decodeReferences(QByteArrayView raw, bool lineEnds) {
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
        if (semi < 0) return fail(m_tokenAt), QString();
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
            if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return fail(m_tokenAt), QString();
            const char32_t u = char32_t(code);
            out += QString::fromUcs4(&u, 1).toUtf8();
        } else {
            return fail(m_tokenAt), QString();
        }
        i = semi;
    }
    return QString::fromUtf8(out);
}

}  // namespace tv::exchange
