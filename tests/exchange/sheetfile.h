#pragma once
// Files read back as the program reads them for an import: the preview's head (the workbook's sheet names,
// the sheet read) and every row by the import's reader on its second thread.
#include "exchange/sheetreader.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tv::test {

// The whole sheet of a file; false with the operator's line when it cannot be read.
inline bool readWhole(const QString& file, exchange::SheetRows* out, QString* error, const QString& sheet = {}) {
    *out = exchange::SheetRows{};
    if (!exchange::readSheetHead(file, out, error, sheet, 0)) return false;
    return exchange::fileRows(file, out->sheet)(
        [out](int index, const QStringList& cells) {
            while (out->rows.size() < index) out->rows.append(QStringList());
            out->rows.append(cells);
            return true;
        },
        error);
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
