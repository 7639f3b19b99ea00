#pragma once
// Files read back as the program reads them for an import: the preview's head (the workbook's sheet names,
// the sheet read) and every row by the import's reader on its second thread.
#include "exchange/exporttable.h"
#include "exchange/sheetreader.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tv::test {

// A reading's value into *out: true when it was read, else false with the refusal's text in *error.
template <class T>
bool take(const Refusable<T>& read, T* out, QString* error) {
    *out = read.value;
    *error = read.why();
    return read.ok();
}

// How a write ended, in words a failed comparison shows: "written", "cancelled" or the refusal's text.
inline QString wrote(const Refusable<exchange::WriteOutcome>& w) {
    if (!w) return w.why();
    return w.value == exchange::WriteOutcome::Written ? QStringLiteral("written") : QStringLiteral("cancelled");
}

// The whole sheet of a file; false with the operator's line when it cannot be read.
inline bool readWhole(const QString& file, exchange::SheetRows* out, QString* error, const QString& sheet = {}) {
    const Refusable<exchange::SheetRows> head = exchange::readSheetHead(file, sheet, 0);
    *out = head.value;
    *error = head.why();
    if (!head) return false;
    const std::optional<Refusal> refusal = exchange::fileRows(file, out->sheet)([out](int index, const QStringList& cells) {
        while (out->rows.size() < index) out->rows.append(QStringList());
        out->rows.append(cells);
        return true;
    });
    *error = refusal ? refusal->text : QString();
    return !refusal;
}

// Bytes written to a file of that name and read whole (no rows when they cannot be read).
inline exchange::SheetRows readBytes(const QByteArray& bytes, const QString& name = QStringLiteral("rows.csv")) {
    QTemporaryDir dir;
    exchange::SheetRows out;
    QFile f(dir.filePath(name));
    QString error;
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return out;
    f.close();
    if (!readWhole(f.fileName(), &out, &error)) qWarning("%s", qPrintable(error));
    return out;
}

}  // namespace tv::test
