#pragma once
// Small odd and hostile spreadsheet files, made by the tests themselves in a folder of their own: .xlsx
// packages put together part by part with libzip, so that a test says in a few lines what is odd about
// its file.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <zip.h>

namespace tv::test {

struct ZipPart {
    QString name;
    QByteArray bytes;
    bool stored = false;  // not compressed: its bytes stand in the file as they are
};

// Writes the parts into a zip file; false when it cannot.
inline bool writeZip(const QString& file, const QList<ZipPart>& parts) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const ZipPart& p : parts) {
        // The bytes live in `parts` until zip_close.
        zip_source_t* src = zip_source_buffer(z, p.bytes.constData(), zip_uint64_t(p.bytes.size()), 0);
        const zip_int64_t i = src ? zip_file_add(z, p.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, zip_uint64_t(i), p.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    return zip_close(z) == 0;
}

// A one-sheet workbook as spreadsheet programs write it, each part replaceable.
struct Book {
    QByteArray rows;        // inside <sheetData>
    QByteArray strings;     // inside <sst>; none: no shared strings part
    QByteArray styles;      // the whole styles part; none: no styles part
    QByteArray workbookPr;  // e.g. <workbookPr date1904="1"/>
    QByteArray sheetHead;   // before <sheetData>, e.g. <dimension ref="A1:B2"/>
    bool storedSheet = false;
};

inline QByteArray sheetXml(const Book& b) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           b.sheetHead + "<sheetData>" + b.rows + "</sheetData></worksheet>";
}

inline QList<ZipPart> bookParts(const Book& b) {
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QList<ZipPart> parts;
    parts << ZipPart{"_rels/.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                     "</Relationships>"};
    parts << ZipPart{"xl/workbook.xml",
                     "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + rel + "\">" +
                         b.workbookPr + "<sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"};
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (!b.strings.isNull()) {
        rels += "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts << ZipPart{"xl/sharedStrings.xml",
                         "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + b.strings + "</sst>"};
    }
    if (!b.styles.isNull()) {
        rels += "<Relationship Id=\"rId3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
        parts << ZipPart{"xl/styles.xml", b.styles};
    }
    parts << ZipPart{"xl/_rels/workbook.xml.rels", rels + "</Relationships>"};
    parts << ZipPart{"xl/worksheets/sheet1.xml", sheetXml(b), b.storedSheet};
    return parts;
}

// A cell of text by inline string.
inline QByteArray textCell(const char* ref, const QByteArray& text) {
    return "<c r=\"" + QByteArray(ref) + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Goods headings and a row with one more cell at `ref` (a reference past the sheet's end, say).
inline Book goodsWithCell(const char* ref) {
    Book b;
    b.rows = "<row r=\"1\">" + textCell("A1", "商品编码") + textCell("B1", "商品名称") + "</row><row r=\"2\">" + textCell("A2", "9001") +
             textCell(ref, "x") + "</row>";
    return b;
}

}  // namespace tv::test
