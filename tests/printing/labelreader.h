#pragma once
// Reads printed labels back with tools of their own: the PDF's pages rendered by pdftoppm, the symbols on
// them decoded by zbarimg (zbar-tools), independent of the program's encoder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace tv::test {

// The texts of the symbols zbarimg reads on the PDF's pages (rendered at 300 dpi), each once (zbarimg
// reports symbols of the same text on one page once), sorted; UPC-A as zbar reports it (as EAN-13 with a
// leading 0) made 12 digits again.
inline QStringList decoded(const QString& pdf, int* pages = nullptr) {
    const QString prefix = QFileInfo(pdf).dir().filePath("page");
    QProcess render;
    render.start("pdftoppm", {"-r", "300", "-gray", "-png", pdf, prefix});
    if (!render.waitForFinished(120000) || render.exitCode() != 0) return {"pdftoppm failed"};
    const QStringList images = QFileInfo(pdf).dir().entryList({"page*.png"}, QDir::Files, QDir::Name);
    if (pages) *pages = int(images.size());
    QStringList out;
    for (const QString& image : images) {
        QProcess zbar;
        zbar.start("zbarimg", {"--quiet", "--raw", QFileInfo(pdf).dir().filePath(image)});
        if (!zbar.waitForFinished(120000)) return {"zbarimg failed"};
        for (const QString& l : QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            out << (l.size() == 13 && l.startsWith('0') ? l.mid(1) : l.trimmed());
        QFile::remove(QFileInfo(pdf).dir().filePath(image));
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

}  // namespace tv::test
