#pragma once
#include "core/terms/message.h"
#include "store/connection.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tv {

// Each database file has a key of its own: 256 random bits made with the file, given to the engine as a
// raw key ("x'<64 hex>'"), so no key derivation runs when it opens. The key is kept for the file's place
// on this machine: in the desktop keyring when one answers, else in a key file only its owner can read
// (under the settings' folder, keys/). The operator keeps a recovery sheet with the key: without it a
// copy of the file (a backup taken elsewhere) cannot be opened on another machine.
// Files made before they had keys of their own open with the shared key of the settings (database/key)
// and are offered the change. A server's database has no key here: its access is the server's.
class DatabaseKeys {
public:
    // A new random key, as the engine's raw-key text.
    static QString generate();
    // The shared key of files made before keys of their own (the settings' database/key).
    static QString shared();
    static bool isShared(const QString& key) { return key == shared(); }

    // The key kept for the file on this machine; empty when none is.
    static QString kept(const QString& file);
    // Keeps `key` for the file (the key kept before is dropped). The refusal says why neither the
    // keyring nor the key file took it.
    static std::optional<Refusal> keep(const QString& file, const QString& key);
    // Drops what is kept for the file.
    static void forget(const QString& file);
    // Where the file's key is kept, in words ("桌面钥匙环", or the key file's name); empty when nowhere.
    static QString placeOf(const QString& file);

    // The keys to try for the file, in order: the one kept for it, the one it had before a change of key
    // that was cut short, the keys in `more`, the shared key.
    static QStringList candidates(const QString& file, const QStringList& more = {});
    struct Opened {
        std::unique_ptr<Connection> conn;
        QString key;  // the key that opened it
    };
    // Opens the file with the first candidate that fits. With `remember`, a key that fitted but was not
    // the one kept for the file (the previous one, or one of `more`) becomes the kept one, so the next
    // opening tries it first; the shared key is never kept. Throws DbError as Connection::open
    // does: NotADatabaseOrWrongKey when no candidate fits.
    static Opened open(const QString& file, const Connection::Options& options, const QStringList& more = {},
                       bool remember = true);

    // Writes a new database as delivered (with the sample data when `demo`) into `file`, which must not
    // exist, under `key` (a new random one when empty), kept for the file first. Only a complete database
    // takes the name. Gives the key, or the refusal when nothing was made.
    static Refusable<QString> create(const QString& file, bool demo, const QDate& today, const QString& key = {});

    // Changes the key of the open file `conn` to `key`: the new key is kept first (with the old one as
    // the previous key, so that a change cut short by a crash still opens), then the file is re-encrypted,
    // then the old key is dropped. A refusal says why; the file and its kept key are then as before.
    static std::optional<Refusal> change(Connection& conn, const QString& file, const QString& key);

    // The key as the recovery sheet writes it: a raw key's 64 hex digits in groups of four, upper case;
    // a passphrase as it is.
    static QString forSheet(const QString& key);
    // What an operator typed from a recovery sheet, as a key: 64 hex digits (blanks and dashes between
    // groups allowed, or inside x'…') become the raw key; anything else is a passphrase, as typed.
    static QString fromTyped(const QString& typed);
    // The recovery sheet of the file's key, line by line: what it is for, the file, the key, where this
    // machine keeps it, the date, and how a copy is opened elsewhere.
    struct Sheet {
        QString title;
        QStringList before;  // the lines above the key
        QString key;         // as forSheet writes it
        QStringList after;   // the lines below it
        QString text() const;  // the whole sheet as plain text (for a file)
    };
    static Sheet sheet(const QString& file, const QString& key, const QDate& today);

    // The passphrase in a file (`--key-file`): its first line, without the line end. Refused when the file
    // cannot be read or its first line is empty.
    static Refusable<QString> readKeyFile(const QString& path);
};

}  // namespace tv
