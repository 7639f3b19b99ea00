#pragma once
// Reads exported files back with independent readers (Python's openpyxl and csv modules), so that a test
// compares what another program sees, not what our writer meant to write.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace tv::test {

// One cell as the reader sees it: its type ("str", "float", "int", "datetime", "NoneType"), its value
// as text (dates as yyyy-MM-dd) and its number format.
struct ReadCell {
    QString type, value, format;
    // A number cell (openpyxl gives a whole number as int).
    bool isNumber() const { return type == QLatin1String("float") || type == QLatin1String("int"); }
    double number() const { return value.toDouble(); }
};

struct ReadSheet {
    QStringList sheets;
    QString freeze;          // the top-left cell of the scrolling part, e.g. "A6"
    QStringList merged;      // "A1:H1", ...
    QList<QList<ReadCell>> rows;
    QList<double> widths;    // column widths A, B, ...
    QString error;
};

inline QByteArray runPython(const QString& script, const QStringList& args, QString* error) {
    // The system's Python, where the Debian package python3-openpyxl puts its module.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                               : QStringLiteral("python3");
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return p.readAllStandardOutput();
}

inline ReadSheet readXlsx(const QString& file) {
    static const QString script = QStringLiteral(R"(
import json, sys, datetime
from openpyxl import load_workbook
from openpyxl.utils import get_column_letter
wb = load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        t = type(v).__name__
        if isinstance(v, datetime.datetime): v = v.strftime('%Y-%m-%d')
        elif v is None: v = ''
        else: v = str(v) if not isinstance(v, float) else repr(v)
        cells.append([t, v, c.number_format])
    rows.append(cells)
widths = [ws.column_dimensions[get_column_letter(i + 1)].width or 0 for i in range(ws.max_column)]
print(json.dumps({'sheets': wb.sheetnames, 'freeze': ws.freeze_panes or '',
                  'merged': sorted(str(r) for r in ws.merged_cells.ranges), 'rows': rows, 'widths': widths}))
)");
    ReadSheet s;
    const QByteArray out = runPython(script, {file}, &s.error);
    if (out.isEmpty()) return s;
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    for (const auto& v : o.value("sheets").toArray()) s.sheets << v.toString();
    s.freeze = o.value("freeze").toString();
    for (const auto& v : o.value("merged").toArray()) s.merged << v.toString();
    for (const auto& v : o.value("widths").toArray()) s.widths << v.toDouble();
    for (const auto& r : o.value("rows").toArray()) {
        QList<ReadCell> row;
        for (const auto& c : r.toArray()) {
            const QJsonArray a = c.toArray();
            row << ReadCell{a.at(0).toString(), a.at(1).toString(), a.at(2).toString()};
        }
        // openpyxl pads every row to the sheet's width: the blanks at the end are not cells.
        while (!row.isEmpty() && row.last().type == QLatin1String("NoneType")) row.removeLast();
        s.rows << row;
    }
    return s;
}

// The records of a CSV file read with Python's csv module in the given encoding ("utf-8-sig", "gb18030").
inline QList<QStringList> readCsv(const QString& file, const QString& encoding, QString* error = nullptr) {
    static const QString script = QStringLiteral(R"(
import csv, json, sys
with open(sys.argv[1], encoding=sys.argv[2], newline='') as f:
    print(json.dumps(list(csv.reader(f))))
)");
    QString why;
    const QByteArray out = runPython(script, {file, encoding}, &why);
    if (error) *error = why;
    QList<QStringList> records;
    for (const auto& r : QJsonDocument::fromJson(out).array()) {
        QStringList rec;
        for (const auto& c : r.toArray()) rec << c.toString();
        records << rec;
    }
    return records;
}

// The texts of a sheet's rows (the value column of each cell).
inline QList<QStringList> values(const ReadSheet& s) {
    QList<QStringList> out;
    for (const auto& row : s.rows) {
        QStringList r;
        for (const auto& c : row) r << c.value;
        out << r;
    }
    return out;
}

}  // namespace tv::test
