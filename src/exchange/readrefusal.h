#pragma once
// What the sheet reader's files share inside: the refusal of a file as it is read, and how a message
// quotes what the file says of itself.
#include <QString>

namespace tv::exchange {

// Why a file cannot be read on: thrown inside the reader and caught where it reads the file, which turns
// it into one line for the operator. damaged: the bytes are broken (else the file asks more than the
// reader's limits allow).
struct FileRefused {
    QString why;
    bool damaged = true;
};

// A size in words: 12 字节, 3.5 MB, 1.2 GB.
QString sizeText(qint64 bytes);

// A part's name as a message quotes it: the file chooses it, so control characters (a NUL, a terminal's
// escape sequences) are shown as ? and a long name is cut.
QString shownPart(const QString& name);

}  // namespace tv::exchange
