#pragma once
#include <QString>
#include <QStringList>
#include <cstdio>

namespace tv {

class Session;

// The shared part of the program's script commands (--export, --import, --check): the operator named with
// --user, the password read from standard input, the configured database opened as start-up does, the
// password and the window's right checked; and the result printed as one line each.

// One line of standard input (the operator's password), without echo on a terminal.
QString readCommandPassword(std::FILE* in);
// Opens the database `database` names (a file, or a server: postgresql://…, service=NAME, host=… dbname=…)
// or, when it is empty, the one the settings name, as start-up does, without asking anything. A file is
// opened with the key kept for it on this machine (or the shared key of older files). Tables added to the layout since the database was made are
// created, as start-up creates them.
void openCommandDatabase(Session& s, const QString& database);

// Exit codes of the script commands.
enum CommandExit { kCommandDone = 0, kCommandRefused = 1, kCommandMisused = 2 };

// Logs `user` in on the database `database` names (the configured one when empty) for a command that
// needs `right`: reads the password from `in`, opens the database into `session`, checks the password and
// the right and sets the session's operator. Returns kCommandDone, or the exit code with *message the one-line refusal; `action` is the
// verb of the refusal for a missing right ("导出" in "…的权限，不能导出！").
int loginForCommand(Session& session, std::FILE* in, const QString& user, const QString& database,
                    const QString& right, const QString& action, QString* message);

// `text` on one line: line breaks become spaces.
QString commandLine(QString text);

// `text` as it may reach a terminal or a log: control characters (NUL, ESC, C1 controls, line and
// paragraph separators) and the characters that reorder or hide text (bidi controls, zero-width
// characters) written as \xHH or \uHHHH, so that a quoted cell neither cuts the line nor moves the cursor.
QString escapedForTerminal(const QString& text);
// Writes `text` escaped (escapedForTerminal) and a line end to `out`.
void printLine(std::FILE* out, const QString& text);

// Prints the lines of a command's result: on success the last line to standard output (where the result
// went) and any before it to standard error; on failure every line to standard error. Returns `code`.
int printCommandResult(int code, const QStringList& lines);

}  // namespace tv
