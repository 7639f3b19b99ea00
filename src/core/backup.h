#pragma once
#include <QDateTime>
#include <QString>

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
    static QString destination(const QString& folder, const QDateTime& when);

    struct Result {
        bool ok = false;
        QString file;    // the backup written
        QString reason;  // why it failed
    };
    // Makes the backup of the session's database into its folder at the session's time. A failure leaves
    // no new file and keeps an earlier backup of the same name.
    static Result run(Session& session);

    static QString doneText() { return QStringLiteral("数据备份完成!"); }
    static QString failedText() { return QStringLiteral("数据备份失败!"); }
};

}  // namespace tv
