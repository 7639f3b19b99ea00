/*
 * Creates and writes files with owner-only mode 0600. write replaces a file's contents by writing
 * a ".new" file beside it, syncing it and renaming it over the target; on any failure it removes
 * that temporary file and throws DbError.
 */
#include "store/privatefile.h"

#include "store/dberror.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::privatefile {

bool create(const QString& path) {
    // O_EXCL makes this fail when the path already exists, so an existing file is never touched.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool restrict(const QString& path) { return ::chmod(QFile::encodeName(path).constData(), 0600) == 0; }

void write(const QString& path, const QByteArray& data) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".new";
    auto fail = [&](const char* what) {
        // errno is saved first because the unlink below may overwrite it.
        const int code = errno;
        ::unlink(temp.constData());
        throw DbError(code == ENOSPC ? DbErrorKind::DiskFull : DbErrorKind::Io, code,
                      QStringLiteral("%1 %2：%3").arg(QString::fromUtf8(what), path, QString::fromLocal8Bit(std::strerror(code))));
    };
    ::unlink(temp.constData());
    // O_EXCL refuses a file that appeared after the unlink above, so the data never goes into a
    // file another process created.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("无法写入");
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        // An interrupted write is retried, while a zero-byte write counts as failure so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            fail("无法写入");
        }
        done += n;
    }
    // On the disk before it takes the name: a key must not be lost to a power cut after the file it
    // opens was written with it.
    if (::fsync(fd) != 0) {
        ::close(fd);
        fail("无法写入");
    }
    ::close(fd);
    // rename replaces the target in one step, so readers see either the old or the new contents.
    if (::rename(temp.constData(), target.constData()) != 0) fail("无法写入");
}

}  // namespace tv::privatefile
