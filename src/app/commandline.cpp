/*
 * Holds the shared steps of the script commands: reading the password from standard input, opening
 * a database from the argument or the settings, logging an operator in and checking a right, and
 * writing result lines escaped for a terminal. loginForCommand reads the password first, then
 * opens the database into the session, then checks the password and the right. Commands print
 * their lines through printCommandResult.
 */
#include "app/commandline.h"

#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "core/terms/fieldcheck.h"
#include "core/admin/operatorlogin.h"
#include "core/session/serverdatabase.h"
#include "core/session/session.h"
#include "shell/startup.h"
#include "store/connection.h"
#include "store/schema.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace tv {

// One line of standard input, without its line end; on a terminal asked for without echo.
QString readCommandPassword(std::FILE* in) {
    const int fd = fileno(in);
    termios old{};
    // Echo is turned off only when the input is a terminal whose attributes can be read. Piped
    // input from a script is read as it is, with no prompt.
    const bool tty = isatty(fd) && tcgetattr(fd, &old) == 0;
    if (tty) {
        std::fprintf(stderr, "%s", "口令: ");
        std::fflush(stderr);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Only ECHO is cleared, so the terminal still delivers the line on Enter. The saved
        // attributes are restored after reading.
        tcsetattr(fd, TCSANOW, &quiet);
    }
    QByteArray line;
    // Reading stops at a newline or end of file. Input without a final newline still yields its
    // text, and empty input yields an empty password.
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line.append(char(c));
    if (tty) {
        tcsetattr(fd, TCSANOW, &old);
        std::fprintf(stderr, "\n");
    }
    // A carriage return left by a CRLF line end is dropped, so "abc\r\n" reads as "abc".
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

void openCommandDatabase(Session& s, const QString& database) {
    // An empty argument takes the path and name from the settings. A server argument leaves
    // db_path and db_name as they were.
    if (database.isEmpty()) {
        s.db_path = AppSettings::path();
        s.db_name = AppSettings::data();
    } else if (!ServerDatabase::isServer(database)) {
        // The file named on the command line, whatever the settings say.
        const QFileInfo file(database);
        s.db_path = QDir::toNativeSeparators(file.absolutePath()) + QDir::separator();
        s.db_name = file.fileName();
    }
    const bool server = database.isEmpty() ? AppSettings::databaseEngine() == AppSettings::Engine::Server
                                           : ServerDatabase::isServer(database);
    // Read-only is the settings' word about the configured database; a database named for one command is
    // opened as the command needs it.
    const bool readOnly = database.isEmpty() && AppSettings::databaseReadOnly();
    if (server) {
        const QString service = database.isEmpty() ? AppSettings::databaseService() : database;
        // A server description that checkText refuses is thrown as a runtime_error, which
        // loginForCommand turns into a refusal.
        if (auto refusal = ServerDatabase::checkText(service)) throw std::runtime_error(refusal->text.toStdString());
        s.db_server = service;
        s.setConnection(ServerDatabase::open(service, readOnly));
        if (database.isEmpty()) ServerDatabase::attachReports(s);  // the configured server's 报表服务器
    } else {
        // db_path equal to the settings' unset marker means no data file was ever chosen.
        if (s.db_path == QLatin1String(AppSettings::kUnset))
            throw std::runtime_error("尚未设置数据文件：请先启动程序选择数据库，或用 --database 指定");
        Connection::Options options;
        options.readOnly = readOnly;
        options.cacheMb = AppSettings::databaseCacheMb();  // the page cache the windows open it with
        s.setConnection(DatabaseKeys::open(AppSettings::databaseFile(s.db_path, s.db_name), options).conn);
    }
    // These steps run only after the connection is set, so tables missing from an older database
    // exist before the code structure and system parameters are loaded.
    schema::ensureTables(s.db_conn());
    s.loadCodeStructure();
    s.load_system_parameters();
}

int loginForCommand(Session& session, std::FILE* in, const QString& user, const QString& database,
                    const QString& right, const QString& action, QString* message) {
    // A blank or whitespace-only --user is wrong use (exit 2), refused before any password is
    // read.
    if (user.trimmed().isEmpty()) {
        *message = QStringLiteral("请用 --user 指定操作员！");
        return kCommandMisused;
    }
    const QString password = readCommandPassword(in);
    try {
        openCommandDatabase(session, database);
    } catch (const std::exception& e) {
        *message = commandLine(session.db_server.isEmpty()
                                   ? Startup::describeFailure(e, AppSettings::databaseFile(session.db_path, session.db_name))
                                   : ServerDatabase::describeFailure(e, session.db_server));
        // The failure text names the database file, or the server when db_server was set.
        // db_server is set only after checkText accepts the service, so an earlier failure is
        // described as a file.
        return kCommandRefused;
    }
    try {
        const RecordSet operators = OperatorLogin::operators(session.db_conn());
        const OperatorLogin::Attempt attempt = OperatorLogin::attempt(session, operators, user, password);
        // Any outcome other than Accepted is refused with the attempt's own text.
        if (attempt.outcome != OperatorLogin::Attempt::Outcome::Accepted) {
            *message = attempt.text();
            return kCommandRefused;
        }
        const QString name = attempt.name;
        // The right is checked for the name the attempt accepted, not the raw --user text.
        if (!OperatorLogin::rights(session.db_conn(), name).contains(right)) {
            *message = QStringLiteral("操作员 %1 没有“%2”的权限，不能%3！").arg(name, right, action);
            return kCommandRefused;
        }
        // The operator is set only after both checks pass, so later log entries carry this name.
        session.current_operator = name;
        return kCommandDone;
    } catch (const std::exception& e) {
        *message = QString::fromUtf8(e.what()).simplified();
        return kCommandRefused;
    }
}

QString commandLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString escapedForTerminal(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Working on UCS-4 code points keeps a surrogate pair together, so a character beyond the BMP
    // is tested and copied whole.
    for (const char32_t c : text.toUcs4()) {
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
        if (control || isInvisibleCharacter(c)) {
            const QString hex = QString::number(uint(c), 16).toUpper();
            out += c <= 0xff ? QStringLiteral("\\x") + hex.rightJustified(2, QLatin1Char('0'))
                             : QStringLiteral("\\u") + hex.rightJustified(4, QLatin1Char('0'));
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

void printLine(std::FILE* out, const QString& text) {
    // The line end is added after escaping, so it is the only raw newline written. fflush makes
    // each line appear at once.
    const QByteArray bytes = escapedForTerminal(text).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

int printCommandResult(int code, const QStringList& lines) {
    // On success only the last line goes to standard output; earlier lines, and every line of a
    // failure, go to standard error. An empty list prints nothing.
    for (qsizetype i = 0; i < lines.size(); ++i) printLine(code == kCommandDone && i == lines.size() - 1 ? stdout : stderr, lines[i]);
    return code;
}

}  // namespace tv
