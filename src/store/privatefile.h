#pragma once
#include <QByteArray>
#include <QString>

namespace tv::privatefile {

// Files that only their owner may read (mode 0600): database files, backups, settings and key files.
// The engine gives its journal the mode of the database file, so a database made through create()
// keeps its journals private as well.

// Makes an empty file readable and writable by its owner only; false when it exists or cannot be made.
bool create(const QString& path);
// Sets an existing file's mode to owner read and write; false when it cannot.
bool restrict(const QString& path);
// Writes `data` to `path` through a private file beside it that then takes the name: the file is
// never seen half-written nor, for a moment, readable by others. Throws DbError (Io, DiskFull) with the
// reason; the file is then as before.
void write(const QString& path, const QByteArray& data);

}  // namespace tv::privatefile
