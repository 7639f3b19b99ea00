#pragma once
#include "core/terms/message.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace tv {

class Session;

// backup_data: a dated copy of the database beside it, taken through the engine's online backup, keyed
// like the database and checked before it counts as made.
class Backup {
public:
    // "data" + year + month + day + hour + ".bak", month, day and hour without leading zeros:
    // 23:05 on 31 December 2024 gives data2024123123.bak.
    static QString fileName(const QDateTime& when);

    // Where the backup made at `when` goes in the folder: the dated name, replacing a backup of that name
    // made in the same hour. A file of that name from another day or hour (1 November against 11 January)
    // is kept: the new backup then gets the first free suffixed name ("data20241111_2.bak", ...), or the
    // suffixed one made in the same hour.
    // `openFile` (the database in use, which may itself be a backup opened to restore it) is never the
    // destination, however it is named or reached: its name is skipped like one of another hour.
    static QString destination(const QString& folder, const QDateTime& when, const QString& openFile = QString());
    // The same for a server's dump (serverFileName, "_2.dump", ...).
    static QString serverDestination(const QString& folder, const QDateTime& when);

    // Whether a file name is one the backups are given: data<digits>.bak or data<digits>_<n>.bak, and
    // .dump for a server's. Nothing else in a folder is ever taken for a backup.
    static bool isMadeName(const QString& fileName, bool server);

    // Whether a file is named as a backup (".bak"): opened as the database, every save would change it.
    static bool isBackupName(const QString& file);

    // The backup file written, or why there is none.
    using Result = Refusable<QString>;
    // Makes the backup of the session's database into its folder at the session's time. The copy counts
    // only when it passes the engine's check and opens with the program's database key as a database of
    // this program. A failure leaves no new file and keeps an earlier backup of the same name. Parts of
    // backups that never finished (the program ended during one) are removed first.
    static Result run(Session& session);
    // The same into another folder.
    static Result run(Session& session, const QString& folder);

    // A database on a server: the server's dump (pg_dump, custom format) into a file the operator chose,
    // with the session's connection; a password kept in the keyring reaches the child through its
    // environment, never its command line (else libpq's ~/.pgpass or service file serve as for the
    // program). The dump counts only when pg_restore can list it and it holds every table of this program.
    // It is written under a passing name first: a failure leaves no new file and keeps one of that name.
    // `folders`: where the client programs are looked for (empty: clientFolders of the server's version).
    static Result runOnServer(Session& session, const QString& file, const QStringList& folders = {});

    // After the backup `made` in `folder`: removes this database's older backups there so that the newest
    // `keep` remain, `made` always among them. Newest is by the time each was made (the file time a backup
    // is given). A file counts as this database's backup only when its name is one the backups are given
    // (isMadeName) and it opens with this database's key as a database of this program (a file's), or
    // pg_restore's list says it was dumped from a database of this name (a server's); anything else in the
    // folder is left as it is, and so is a backup under a key the database had before a change of key.
    struct Pruned {
        QStringList removed;              // the files removed, oldest first
        std::optional<Refusal> refusal;   // a file that could not be removed, or the folder unreadable
    };
    static Pruned prune(Session& session, const QString& folder, const QString& made, int keep,
                        const QStringList& folders = {});

    // Restores a backup into a new database `to`, which must not exist. A file's backup (.bak) becomes a
    // new file: it is opened with the first of `keys` (or the key kept for it) that fits, copied through
    // the engine's online backup under the same key, which is kept for the new file, and checked. A
    // server's dump (pg_dump's custom format) is restored with pg_restore into a new database on the
    // server `to` names, which is created and dropped again when the restore fails. Gives the new database
    // as the command line names it, or why nothing was made.
    static Result restore(const QString& backup, const QString& to, const QStringList& keys,
                          const QStringList& folders = {});

    // "data" + year + month + day + hour + ".dump", as fileName.
    static QString serverFileName(const QDateTime& when);
    // What the file dialog proposes: serverFileName in the operator's documents folder.
    static QString serverDefaultFile(const QDateTime& when);
    // Where pg_dump and pg_restore of a server's major version are looked for: the version's own folder of
    // the Debian packages (/usr/lib/postgresql/<major>/bin), then the folders of PATH.
    static QStringList clientFolders(int serverMajor);
    // The client program (pg_dump, pg_restore) of that major version in the first of the folders that has
    // one; refused when none is found, saying so: missing, or only of another version.
    static Refusable<QString> clientProgram(const QString& name, int serverMajor, const QStringList& folders);

    static QString doneText() { return QStringLiteral("数据备份完成!"); }
    static QString failedText() { return QStringLiteral("数据备份失败!"); }
};

}  // namespace tv
