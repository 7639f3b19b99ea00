/*
 * Writes an export table to a .csv or .xlsx file, picked by the target's extension, first under a
 * temporary name beside the target, then renamed onto it only once the whole write has succeeded.
 * CSV rows go through CsvWriter, which builds encoded bytes in one buffer (UTF-8 encoded by hand,
 * or GB18030 through Qt's encoder), quotes fields as RFC 4180 asks, puts a ' before formula-like
 * text and drops the digit grouping of figure columns. XLSX rows go through libxlsxwriter in
 * constant-memory mode, with a number format for each column, and figures and dates turned from
 * their shown text back into numbers and dates. Both writers call the optional progress callback
 * every 512 rows and once at the end, and a false answer cancels.
 */
#include "exchange/exporttable.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QUuid>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace tv::exchange {

// Only the last suffix counts, in any case: "Data.XLSX" is Xlsx, "data.xlsx.bak" is Unknown.
Format formatOf(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("xlsx")) return Format::Xlsx;
    if (suffix == QLatin1String("csv")) return Format::Csv;
    return Format::Unknown;
}

namespace {

// Whether the commas of a figure group its whole digits by threes: "1,234.50", "-12,345", not "1,2" or
// "1234,5".
bool groupedByThrees(QStringView t) {
    // Only the whole part before the first point is checked; digits after it are left to the
    // caller's parse. Text without commas passes, so the caller tests for commas first.
    // "1,234.50": a group of 1, a comma, a group of 3, then the point with 3 as the last group,
    // and no comma after it, so true.
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
    qsizetype group = 0;
    bool first = true;
    for (; i < t.size() && t[i] != QLatin1Char('.'); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char(',')) {
            // A comma with no digits before it (",5", "1,,2"), a first group of more than three
            // digits, or a later group of other than three.
            if (group == 0 || (first && group > 3) || (!first && group != 3)) return false;
            first = false;
            group = 0;
        } else if (c.unicode() >= '0' && c.unicode() <= '9') {
            ++group;
        } else {
            return false;
        }
    }
    // The last group before the point must be three long once a comma was seen: "1,23" fails here.
    if (!first && group != 3) return false;
    return !t.sliced(i).contains(QLatin1Char(','));
}

// Text a spreadsheet program takes for a formula or a command when it opens a CSV file.
bool formulaLike(QStringView t) {
    // Leading apostrophes are skipped, so "'=A1" is formula-like too. guardCsvText turns it into
    // "''=A1" and unguardCsvText gives back "'=A1", which keeps the round trip exact. Empty text,
    // or text made only of apostrophes, is not formula-like.
    qsizetype i = 0;
    while (i < t.size() && t[i] == QLatin1Char('\'')) ++i;
    if (i == t.size()) return false;
    const char16_t c = t[i].unicode();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

}  // namespace

// Trims first. Without commas the text is parsed as it is; empty text gives 0 with ok false. With
// commas it is parsed only when grouped by threes, once the commas are removed: "1,234.5" gives
// 1234.5, and "1,2" gives 0 with ok false. Any failure returns 0.
double shownNumber(const QString& text, bool* ok) {
    const QStringView t = QStringView(text).trimmed();
    bool good = false;
    double v = 0;
    if (!t.contains(QLatin1Char(','))) {
        v = t.isEmpty() ? 0.0 : t.toDouble(&good);
    } else if (groupedByThrees(t)) {
        QString plain = t.toString();
        plain.remove(QLatin1Char(','));
        v = plain.toDouble(&good);
    }
    if (ok) *ok = good;
    return good ? v : 0.0;
}

// Text without a comma comes back untouched, not even trimmed. Text with commas loses them only
// when it reads as a grouped figure: " 1,234 " gives "1234", while "a,b" stays "a,b".
QString plainFigure(const QString& shown) {
    if (!shown.contains(QLatin1Char(','))) return shown;
    bool ok = false;
    shownNumber(shown, &ok);
    if (!ok) return shown;
    QString t = shown.trimmed();
    t.remove(QLatin1Char(','));
    return t;
}

// ' plus the text for formula-like text; the text unchanged otherwise.
QString guardCsvText(const QString& text) {
    return formulaLike(text) ? QLatin1Char('\'') + text : text;
}

// Drops one ' only when the text past all its leading apostrophes is formula-like: "'-5" gives
// "-5", while "'abc" stays as it is.
QString unguardCsvText(const QString& text) {
    return text.startsWith(QLatin1Char('\'')) && formulaLike(text) ? text.mid(1) : text;
}

namespace {

// Rows between progress calls: a table of 1000 rows gets a call at row 512 and the final one at
// 1000.
constexpr int kProgressStep = 512;

// yyyy-MM-dd, read without a format parser: this runs once per date cell.
bool readDate(const QString& text, QDate* date) {
    const QStringView t = QStringView(text).trimmed();
    // Exactly ten characters after trimming, with dashes at places 4 and 7; every other character
    // must be a digit.
    if (t.size() != 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-')) return false;
    int part[3] = {0, 0, 0};
    const int start[3] = {0, 5, 8}, length[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = start[p]; i < start[p] + length[p]; ++i) {
            const QChar c = t[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
            part[p] = part[p] * 10 + (c.unicode() - '0');
        }
    *date = QDate(part[0], part[1], part[2]);
    // QDate refuses a month of 13 or a day past the month's end, so such text stays text.
    return date->isValid();
}

// No callback means carry on; a callback that returns false cancels the write.
bool reportProgress(const WriteOptions& options, int done, int total) {
    return !options.progress || options.progress(done, total);
}

// ---------------------------------------------------------------------------------------------- CSV

// A figure as the grids show it, strictly: an optional minus, whole digits (grouped by threes with commas,
// or not at all) and decimals after a point; at most 40 characters. What the CSV writes for it is its
// characters without the commas. Other text goes the long way (plainFigure, shownNumber), which gives the
// same for these.
bool strictFigure(QStringView t) {
    // "-1,234.50" passes and is written as "-1234.50". "+5", ".5", "1.", "1e3", " 5" and "1,23"
    // fail here and go the long way.
    if (t.isEmpty() || t.size() > 40) return false;
    qsizetype i = t[0] == QLatin1Char('-') ? 1 : 0;
    const qsizetype digitsFrom = i;
    qsizetype group = 0;
    bool grouped = false;
    for (; i < t.size() && t[i] != QLatin1Char('.'); ++i) {
        const char16_t c = t[i].unicode();
        if (c == u',') {
            if (group == 0 || (!grouped && group > 3) || (grouped && group != 3)) return false;
            grouped = true;
            group = 0;
        } else if (c >= u'0' && c <= u'9') {
            ++group;
        } else {
            return false;
        }
    }
    // No digits before the point, or a grouped figure whose last group is not three long.
    if (group == 0 || (grouped && group != 3) || i == digitsFrom) return false;
    if (i == t.size()) return true;
    if (++i == t.size()) return false;  // a point with no decimals after it
    for (; i < t.size(); ++i)
        if (t[i].unicode() < u'0' || t[i].unicode() > u'9') return false;
    return true;
}

// Fields of one record are joined by separate(); endRecord ends the record with CRLF and writes
// the buffer out once it reaches 64 KiB. flush must still be called after the last record, or the
// bytes held back are never written.
class CsvWriter {
public:
    CsvWriter(QFile& file, Encoding encoding)
        : m_file(file), m_utf8(encoding == Encoding::Utf8), m_encoder(m_utf8 ? "UTF-8" : "GB18030") {
        // Room for a full buffer plus one more record, so most records append without a
        // reallocation.
        m_buffer.reserve(kFlushAt + 4096);
        if (m_utf8) m_buffer.append("\xEF\xBB\xBF");
    }
    // A text field, with a ' before it when a spreadsheet program would take it for a formula
    // (guardCsvText).
    void text(QStringView text) {
        // The guarded copy goes through field, so a guarded text holding a comma or a quote is
        // quoted as well.
        if (formulaLike(text)) {
            QString guarded(1, QLatin1Char('\''));
            guarded += text;
            return field(guarded);
        }
        field(text);
    }
    // A field of a figures column: a figure without its digit grouping; text that is no figure as text.
    void figure(const QString& shown) {
        // Only UTF-8 output takes the fast path; GB18030 figures go through the encoder below.
        if (m_utf8 && strictFigure(shown)) {
            // ASCII digits, a minus and a point: nothing to quote or encode.
            separate();
            const qsizetype at = m_buffer.size();
            // Room for every character, then cut back to what was written: "1,234" takes 5 bytes
            // of room and keeps 4.
            m_buffer.resize(at + shown.size());
            char* out = m_buffer.data() + at;
            for (const QChar c : shown)
                if (c != QLatin1Char(',')) *out++ = char(c.unicode());
            m_buffer.resize(out - m_buffer.constData());
            return;
        }
        bool number = false;
        // The long way: the grouping is dropped if the text reads as a grouped figure, then the
        // result is checked for a number. "12 kg" is no number and is written as text, guarded
        // like any other text.
        const QString plain = plainFigure(shown);
        shownNumber(plain, &number);
        if (number || plain.isEmpty()) return field(plain);
        text(shown);
    }
    void field(QStringView text) {
        // The separator is written even for an empty field, so every record keeps its column
        // count.
        separate();
        // RFC 4180: a field holding a separator, a quote or a line break is quoted, its quotes doubled. UTF-8
        // is written in one pass that also looks for them; the rare field that holds one is written again.
        if (text.isEmpty()) return;
        if (m_utf8) {
            const qsizetype at = m_buffer.size();
            // A field without special characters is written in one pass. Otherwise its bytes are
            // dropped and it is written again, quoted.
            if (appendUtf8(text)) return;
            m_buffer.resize(at);
        } else if (!needsQuotes(text)) {
            m_buffer.append(m_encoder.encode(text));
            return;
        }
        QString quoted = text.toString();
        // Each quote is doubled inside the surrounding quotes: a"b is written as "a""b".
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        m_buffer.append('"');
        if (m_utf8)
            appendUtf8(quoted);
        else
            m_buffer.append(m_encoder.encode(quoted));
        m_buffer.append('"');
    }
    bool endRecord() {
        m_buffer.append("\r\n");
        m_first = true;
        // The buffer goes to the file only once it reaches kFlushAt; false means that write came
        // up short.
        return m_buffer.size() < kFlushAt || flush();
    }
    bool flush() {
        if (m_buffer.isEmpty()) return true;
        // The buffer is emptied even when the write came up short; the false result is how a
        // failure shows.
        const bool ok = m_file.write(m_buffer) == m_buffer.size();
        m_buffer.resize(0);  // keeps its room
        return ok;
    }

private:
    void separate() {
        if (!m_first) m_buffer.append(',');
        m_first = false;
    }
    static bool needsQuotes(QStringView text) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u',' || u == u'"' || u == u'\n' || u == u'\r') return true;
        }
        return false;
    }
    // UTF-8 straight into the buffer (no encoded copy of each field); false when the text holds a
    // separator, a quote or a line break (what was written then is to be dropped).
    bool appendUtf8(QStringView text) {
        const qsizetype at = m_buffer.size();
        // Three bytes for each UTF-16 unit is the most any text needs: a unit below 0x10000 takes
        // at most three bytes, and a surrogate pair takes four for its two units.
        m_buffer.resize(at + text.size() * 3);
        char* out = m_buffer.data() + at;
        const char16_t* in = text.utf16();
        const char16_t* end = in + text.size();
        bool plain = true;
        while (in < end) {
            char32_t u = *in++;
            if (u < 0x80) {
                // Only ASCII can be a separator, a quote or a line break, so only this branch
                // updates plain.
                plain = plain && u != u',' && u != u'"' && u != u'\n' && u != u'\r';
                *out++ = char(u);
                continue;
            }
            if (u < 0x800) {
                *out++ = char(0xC0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3F));
                continue;
            }
            // A high half followed by a low half makes one code point of 0x10000 or more, written
            // as four bytes.
            if (QChar::isHighSurrogate(u) && in < end && QChar::isLowSurrogate(*in)) {
                u = QChar::surrogateToUcs4(char16_t(u), *in++);
                *out++ = char(0xF0 | (u >> 18));
                *out++ = char(0x80 | ((u >> 12) & 0x3F));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
                continue;
            }
            if (QChar::isSurrogate(u)) u = 0xFFFD;  // a lone half of a pair, as Qt's encoder writes it
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
        m_buffer.resize(out - m_buffer.constData());
        return plain;
    }

    static constexpr qsizetype kFlushAt = 1 << 16;
    QFile& m_file;
    bool m_utf8;
    QStringEncoder m_encoder;
    QByteArray m_buffer;
    bool m_first = true;
};

// Writes the title, each head line, the column titles, the rows and any totals, each as one
// record; title and head lines are records of a single field. A cancel returns at once and leaves
// the partial file to the caller; a failed write becomes a refusal with the file's error text.
Refusable<WriteOutcome> writeCsv(const ExportTable& t, const QString& target, const WriteOptions& options) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return refused(file.errorString());
    }
    CsvWriter w(file, options.encoding);
    const int width = int(t.columns.size());
    bool ok = true;
    auto line = [&](const QString& text) {
        w.text(text);
        ok = ok && w.endRecord();
    };
    // Texts that a spreadsheet program would run as formulas are guarded; figures stay figures.
    std::vector<bool> figures(static_cast<size_t>(width), false);
    // Only Number columns are figures; every other kind is written as guarded text.
    for (int c = 0; c < width; ++c) figures[size_t(c)] = t.columns[c].kind == CellKind::Number;
    auto cell = [&](int c, const QString& text) { figures[size_t(c)] ? w.figure(text) : w.text(text); };
    line(t.title);
    for (const QString& h : t.headLines) line(h);
    for (const ExportColumn& c : t.columns) w.text(c.title);
    ok = ok && w.endRecord();
    // The loop ends after the first record that could not be written out, and the refusal below
    // reports it.
    for (int r = 0; r < t.rows && ok; ++r) {
        for (int c = 0; c < width; ++c) cell(c, t.cell(r, c));
        ok = w.endRecord();
        if ((r + 1) % kProgressStep == 0 && !reportProgress(options, r + 1, t.rows)) return WriteOutcome::Cancelled;
    }
    if (ok && !t.totals.isEmpty()) {
        for (int c = 0; c < width; ++c) cell(c, t.totals.value(c));
        ok = w.endRecord();
    }
    // The writer's buffer goes to the file, then Qt's buffer to the system, both before closing,
    // so a failure shows as a refusal rather than being lost on close.
    ok = ok && w.flush() && file.flush();
    if (!ok) {
        return refused(file.errorString());
    }
    file.close();
    // The final progress call has the last word: a false answer turns a complete file into
    // Cancelled, and writeTable then removes it.
    return reportProgress(options, t.rows, t.rows) ? WriteOutcome::Written : WriteOutcome::Cancelled;
}

// --------------------------------------------------------------------------------------------- XLSX

// A sheet name Excel accepts: at most 31 characters, none of []:*?/\.
QString sheetName(const QString& title) {
    // "Q1 [draft]: totals" becomes "Q1 draft totals": the listed characters turn into spaces, the
    // runs of spaces shrink to one, and the name is cut to 31 characters. A name left empty
    // becomes "Sheet1".
    QString n = title.simplified();
    for (QChar c : QStringLiteral("[]:*?/\\")) n.replace(c, QLatin1Char(' '));
    n = n.simplified().left(31);
    return n.isEmpty() ? QStringLiteral("Sheet1") : n;
}

Refusable<WriteOutcome> writeXlsx(const ExportTable& t, const QString& target, const WriteOptions& options) {
    const QByteArray file = QFile::encodeName(target);
    const QByteArray tmpdir = QFile::encodeName(QFileInfo(target).absolutePath());
    lxw_workbook_options wbOptions{};
    // Rows stream to a temporary file of their own, beside the target: memory stays flat.
    wbOptions.constant_memory = LXW_TRUE;
    wbOptions.tmpdir = const_cast<char*>(tmpdir.constData());
    // Tables of more than 500000 rows ask for ZIP64 records; smaller ones keep the plain ZIP
    // format.
    wbOptions.use_zip64 = t.rows > 500000 ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(file.constData(), &wbOptions);
    if (!wb) {
        return refused(QStringLiteral("无法建立文件"));
    }
    const int width = int(t.columns.size());
    const QByteArray sheet = sheetName(t.title).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.constData());

    // The formats belong to the workbook, and workbook_close frees them.
    lxw_format* titleFmt = workbook_add_format(wb);
    format_set_bold(titleFmt);
    format_set_font_size(titleFmt, 14);
    format_set_align(titleFmt, LXW_ALIGN_CENTER);
    lxw_format* headFmt = workbook_add_format(wb);
    format_set_align(headFmt, LXW_ALIGN_LEFT);
    lxw_format* headingFmt = workbook_add_format(wb);
    format_set_bold(headingFmt);
    format_set_align(headingFmt, LXW_ALIGN_CENTER);
    format_set_bottom(headingFmt, LXW_BORDER_THIN);
    format_set_bg_color(headingFmt, 0xE8EEF6);
    lxw_format* textFmt = workbook_add_format(wb);
    format_set_num_format(textFmt, "@");
    lxw_format* dateFmt = workbook_add_format(wb);
    format_set_num_format(dateFmt, "yyyy-mm-dd");
    format_set_align(dateFmt, LXW_ALIGN_LEFT);
    QList<lxw_format*> numberFmt, totalNumberFmt;
    lxw_format* totalTextFmt = workbook_add_format(wb);
    format_set_bold(totalTextFmt);
    format_set_top(totalTextFmt, LXW_BORDER_THIN);
    for (const ExportColumn& c : t.columns) {
        // Decimals 2 give "0.00", 0 gives "0", and a negative count gives "General".
        const QByteArray mask = c.decimals > 0    ? "0." + QByteArray(c.decimals, '0')
                                : c.decimals == 0 ? QByteArray("0")
                                                  : QByteArray("General");
        lxw_format* f = workbook_add_format(wb);
        format_set_num_format(f, mask.constData());
        numberFmt << f;
        // Each column also gets a totals format with the same mask, bold and with a thin top
        // border.
        lxw_format* tf = workbook_add_format(wb);
        format_set_num_format(tf, mask.constData());
        format_set_bold(tf);
        format_set_top(tf, LXW_BORDER_THIN);
        totalNumberFmt << tf;
    }
    for (int c = 0; c < width; ++c) {
        const ExportColumn& col = t.columns[c];
        // The column's default format: Code and Text columns get text, Date columns the date
        // format, and the others their own number format; widths below 4 are raised to 4.
        lxw_format* f = col.kind == CellKind::Code || col.kind == CellKind::Text ? textFmt
                        : col.kind == CellKind::Date                              ? dateFmt
                                                                                  : numberFmt[c];
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(4.0, col.width), f);
    }

    lxw_row_t row = 0;
    // Title and head lines span every column as one merged cell when there is more than one
    // column, and each takes one row.
    auto blockLine = [&](const QString& text, lxw_format* f) {
        const QByteArray u = text.toUtf8();
        if (width > 1)
            worksheet_merge_range(ws, row, 0, row, lxw_col_t(width - 1), u.constData(), f);
        else
            worksheet_write_string(ws, row, 0, u.constData(), f);
        ++row;
    };
    blockLine(t.title, titleFmt);
    for (const QString& h : t.headLines) blockLine(h, headFmt);
    for (int c = 0; c < width; ++c)
        worksheet_write_string(ws, row, lxw_col_t(c), t.columns[c].title.toUtf8().constData(), headingFmt);
    // Everything above the data stays in view: with a title and two head lines the headings sit on
    // row 3, and rows 0 to 3 are frozen.
    worksheet_freeze_panes(ws, row + 1, 0);
    ++row;

    // Empty text leaves the cell unwritten in data rows, where the other format is textFmt; in the
    // totals row a blank cell is written so that its bold border still shows. Figures and dates
    // that do not parse fall through to a string cell.
    auto writeCell = [&](int c, const QString& text, lxw_format* numFmt, lxw_format* otherFmt) {
        if (text.isEmpty()) {
            if (otherFmt != textFmt) worksheet_write_blank(ws, row, lxw_col_t(c), otherFmt);
            return;
        }
        const ExportColumn& col = t.columns[c];
        if (col.kind == CellKind::Number) {
            bool ok = false;
            const double v = shownNumber(text, &ok);
            if (ok) {
                worksheet_write_number(ws, row, lxw_col_t(c), v, numFmt);
                return;
            }
        } else if (col.kind == CellKind::Date) {
            QDate d;
            if (readDate(text, &d)) {
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                // Dates in data rows take the date format; in the totals row they keep the totals
                // format.
                worksheet_write_datetime(ws, row, lxw_col_t(c), &dt, otherFmt == textFmt ? dateFmt : otherFmt);
                return;
            }
        }
        worksheet_write_string(ws, row, lxw_col_t(c), text.toUtf8().constData(), otherFmt);
    };
    try {
        for (int r = 0; r < t.rows; ++r, ++row) {
            for (int c = 0; c < width; ++c) writeCell(c, t.cell(r, c), numberFmt[c], textFmt);
            // A cancel still closes the workbook; since the outcome is not Written, writeTable
            // removes the file.
            if ((r + 1) % kProgressStep == 0 && !reportProgress(options, r + 1, t.rows)) {
                workbook_close(wb);
                return WriteOutcome::Cancelled;
            }
        }
    } catch (...) {
        // A row that could not be read (the engine failed): the workbook is let go, the caller removes it.
        workbook_close(wb);
        throw;
    }
    if (!t.totals.isEmpty())
        for (int c = 0; c < width; ++c) writeCell(c, t.totals.value(c), totalNumberFmt[c], totalTextFmt);

    // Closing writes the whole package, so errors of the write show here; libxlsxwriter's text for
    // the code becomes the refusal.
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        return refused(QString::fromUtf8(lxw_strerror(e)));
    }
    return reportProgress(options, t.rows, t.rows) ? WriteOutcome::Written : WriteOutcome::Cancelled;
}

}  // namespace

// Refuses an unknown extension or a missing folder before writing anything. The temporary file
// sits in the target's folder, named like ".out.xlsx.1a2b3c4d.part" from the UUID, so the rename
// stays in one folder. It is removed on a refusal, a cancel or an exception.
Refusable<WriteOutcome> writeTable(const ExportTable& table, const QString& file, const WriteOptions& options) {
    const Format format = formatOf(file);
    if (format == Format::Unknown) return refused(QStringLiteral("只能导出为 .xlsx 或 .csv 文件！"));
    const QFileInfo fi(file);
    if (!fi.absoluteDir().exists())
        return refused(QStringLiteral("文件夹不存在：%1").arg(QDir::toNativeSeparators(fi.absolutePath())));
    // Written under a name of its own beside the target, renamed at the end: nobody sees half a file.
    const QString temp = fi.absoluteDir().filePath(QStringLiteral(".%1.%2.part")
                                                       .arg(fi.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(8)));
    Refusable<WriteOutcome> outcome;
    try {
        outcome = format == Format::Xlsx ? writeXlsx(table, temp, options) : writeCsv(table, temp, options);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    // Only a complete write is renamed onto the target; a failed rename becomes a refusal.
    if (outcome.ok() && outcome.value == WriteOutcome::Written &&
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(fi.absoluteFilePath()).constData()) != 0)
        outcome = refused(QStringLiteral("不能替换原有的文件"));
    if (!outcome.ok() || outcome.value != WriteOutcome::Written) QFile::remove(temp);
    // Every refusal is wrapped with the target's path: the writer's own text goes inside the
    // brackets.
    if (!outcome.ok())
        outcome.refusal->text =
            QStringLiteral("文件未能写入：%1（%2）").arg(QDir::toNativeSeparators(fi.absoluteFilePath()), outcome.refusal->text);
    return outcome;
}

}  // namespace tv::exchange
