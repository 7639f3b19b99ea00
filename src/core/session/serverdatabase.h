#pragma once
#include "core/terms/message.h"

#include <QDate>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tv {

class Session;

class Connection;

// A database of this program on a PostgreSQL server, named as the settings and the command line name
// it: a service of pg_service.conf or a connection text. Passwords never travel in that text: they
// come from libpq's ~/.pgpass (mode 0600) or the service file, or from the desktop keyring (PasswordVault)
// under the text as key, so nothing the program stores in its settings, shows or logs holds one.
class ServerDatabase {
public:
    // The field a refusal names (Refusal::field): the service or connection text.
    static constexpr int kServiceField = 0;

    // Whether a command-line argument names a server (postgresql://..., service=..., host=... and other
    // key=value pairs, or the bare name of a service defined in the service files when no file of that
    // name exists) rather than a database file.
    static bool isServer(const QString& text);
    // Refuses an empty text, one libpq cannot read, and one that carries a password.
    static std::optional<Refusal> checkText(const QString& text);
    // Connects and checks that every table and view of this program is there. Throws DbError:
    // CantConnect, MissingTable (subject: the first one missing), ...; a refused text as CantConnect.
    // readOnly: the session writes nothing (the setting database/read_only).
    static std::unique_ptr<Connection> open(const QString& text, bool readOnly = false);
    // The reports' connection to the same database: a standby of the text's hosts when one answers.
    static std::unique_ptr<Connection> openForReports(const QString& text);
    // Gives the session its reports' connection when the settings ask for reports on a standby
    // (报表服务器); without one answering the reports read on the session's own connection.
    static void attachReports(Session& session);
    // One line for the operator about a server database that could not be used.
    static QString describeFailure(const std::exception& error, const QString& text);
    // open() as a check: the refusal says why the server cannot be used (field kServiceField). A password
    // given here is tried instead of the keyring's.
    static std::optional<Refusal> test(const QString& text, const QString& password = QString());

    // Writes the delivered schema and rows (with the sample data when demo is set) into the database the
    // text names, creating it on the server when it is not there. A database that already holds a table
    // of this program is left as it is. All in one transaction. The refusal says why nothing was made.
    static std::optional<Refusal> create(const QString& text, bool demo, const QDate& today);

    // Copies a whole database: each side is a file or a server text. A source file opens with the key kept
    // for it; a target file is encrypted with `targetKey` (a new random key when empty), kept for it.
    // The target must be new (a file that does not exist, a server database without our tables); it is
    // written in one transaction, checked against the source (row counts, ledger sums) and, on any
    // failure or difference, left without our data. Gives what was copied in one line, or the refusal.
    // beforeCheck runs on the target just before the check (tests).
    // A copy to a file first removes what an interrupted copy to that file left (TO.part and its journal).
    // A failed copy into a server database that was there already and empty (one an interrupted copy
    // created) says so in the refusal: it stays on the server (see dropEmpty).
    static Refusable<QString> copy(const QString& from, const QString& to,
                                   const std::function<void(Connection&)>& beforeCheck = {},
                                   const QString& targetKey = {});

    // Whether the server database the text names exists and holds no table or other relation at all.
    static bool isEmpty(const QString& text);
    // Drops the server database the text names, only when it is empty (isEmpty); refused otherwise.
    static std::optional<Refusal> dropEmpty(const QString& text);
};

}  // namespace tv
