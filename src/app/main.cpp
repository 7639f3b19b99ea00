#include "app/backupcommand.h"
#include "app/checkcommand.h"
#include "app/commandoptions.h"
#include "app/commandline.h"
#include "app/demoinstall.h"
#include "app/demoscript.h"
#include "app/exportcommand.h"
#include "app/importcommand.h"
#include "app/labelscommand.h"
#include "app/partitioncommand.h"
#include "app/rekeycommand.h"
#include "app/restorecommand.h"
#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "core/session/serverdatabase.h"
#ifdef TV_HAVE_KEYRING
#include "app/keyringvault.h"
#endif
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "shell/qttranslations.h"
#include "shell/startup.h"
#include "widgets/serverwaitdialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QFont>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Command = tv::CommandOptions::Command;

// Options given with "--" that the program does not know. Single-dash words are left to Qt's own
// options of a start (-platform, -style…), which QApplication takes out of the arguments.
QStringList unknownLongOptions(const QStringList& args) {
    QStringList out;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--")) break;
        if (!a.startsWith(QLatin1String("--"))) continue;
        const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
        bool known = false;
        for (const tv::CommandOptions::Option& o : tv::CommandOptions::all()) known = known || o.names.contains(name);
        if (!known) out << a.section(QLatin1Char('='), 0, 0);
    }
    return out;
}

// One line for a command line the parser refused, in the operator's words.
QString parseError(const QCommandLineParser& parser, const QStringList& args) {
    const QString more = QStringLiteral("；tallyvane --help 列出全部选项");
    if (const QStringList unknown = unknownLongOptions(args); !unknown.isEmpty())
        return QStringLiteral("未知的选项 %1").arg(unknown.constFirst()) + more;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1String("--"))) continue;
        const QString name = args[i].mid(2).section(QLatin1Char('='), 0, 0);
        if (name.isEmpty()) break;  // "--": the end of the options
        const bool switchOption = tv::CommandOptions::isSwitch(name);
        if (switchOption && args[i].contains(QLatin1Char('=')))
            return QStringLiteral("选项 --%1 不带值").arg(name) + more;
        if (!switchOption && !args[i].contains(QLatin1Char('=')) && i == args.size() - 1)
            return QStringLiteral("选项 --%1 缺少值").arg(name) + more;
    }
    return QStringLiteral("命令行有误：%1").arg(parser.errorText()) + more;
}

// The commands that work on a database; the application object is made.
int runCommand(Command command, const QCommandLineParser& parser) {
    const auto value = [&](const char* name) { return parser.value(QString::fromLatin1(name)); };
    const QStringList positionals = parser.positionalArguments();
    // The key of --key-file; empty (a new random one) without it. False with *error when the file is unreadable.
    const auto keyFromFile = [&](QString* key, QString* error) {
        if (!parser.isSet(QStringLiteral("key-file"))) return true;
        const tv::Refusable<QString> read = tv::DatabaseKeys::readKeyFile(value("key-file"));
        *key = read.value;
        *error = read.why();
        return read.ok();
    };
    switch (command) {
    case Command::Rekey: {
        QString key, message;
        if (!keyFromFile(&key, &message)) {
            tv::printLine(stderr, message);
            return tv::kCommandMisused;
        }
        const int code = tv::RekeyCommand::run(stdin, value("user"), value("database"), key, &message);
        return tv::printCommandResult(code, {message});
    }
    case Command::PartitionDatabase: {
        QString message;
        const int code = tv::PartitionCommand::run(stdin, value("user"), value("partition-database"), &message);
        return tv::printCommandResult(code, {message});
    }
    case Command::Check: {
        tv::CheckCommand check;
        check.user = value("user");
        check.database = value("database");
        QStringList lines;
        QString error;
        const int code = check.run(stdin, &lines, &error);
        for (const QString& line : std::as_const(lines)) tv::printLine(stdout, line);
        if (!error.isEmpty()) tv::printLine(stderr, error);
        return code;
    }
    case Command::Backup: {
        tv::BackupCommand backup;
        backup.user = value("user");
        backup.database = value("database");
        backup.folder = value("to");
        if (parser.isSet(QStringLiteral("keep"))) backup.keep = value("keep");
        QStringList lines;
        const int code = backup.run(stdin, &lines);
        return tv::printCommandResult(code, lines);
    }
    case Command::Restore: {
        tv::RestoreCommand restore;
        restore.backup = positionals.value(0);
        restore.target = positionals.value(1);
        restore.database = value("database");
        QString error;
        if (!keyFromFile(&restore.key, &error)) {
            tv::printLine(stderr, error);
            return tv::kCommandMisused;
        }
        QStringList lines;
        const int code = restore.run(&lines);
        return tv::printCommandResult(code, lines);
    }
    case Command::Import: {
        tv::ImportCommand import;
        import.what = value("import");
        import.file = positionals.value(0);
        import.user = value("user");
        import.database = value("database");
        import.sheet = value("sheet");
        import.department = value("department");
        import.update = parser.isSet(QStringLiteral("update"));
        import.goodRowsOnly = parser.isSet(QStringLiteral("good-rows-only"));
        import.complete = parser.isSet(QStringLiteral("complete"));
        QStringList lines;
        const int code = import.run(stdin, &lines);
        return tv::printCommandResult(code, lines);
    }
    case Command::Export: {
        tv::ExportCommand exporter;
        exporter.what = value("export");
        exporter.file = positionals.value(0);
        exporter.user = value("user");
        exporter.database = value("database");
        // What the refusal of inapplicable options let through is a filter of this export.
        for (const QString& name : tv::CommandOptions::applicable(Command::Export, exporter.what, value("kind"))) {
            if (name == QLatin1String("user") || name == QLatin1String("database") || !parser.isSet(name)) continue;
            exporter.filters.insert(name, tv::CommandOptions::isSwitch(name) ? QStringLiteral("1") : parser.value(name));
        }
        QString message;
        const int code = exporter.run(stdin, &message);
        return tv::printCommandResult(code, {message});
    }
    case Command::Labels: {
        tv::LabelsCommand labels;
        labels.file = value("labels");
        labels.goods = value("goods");
        labels.category = value("category");
        labels.layout = value("layout");
        labels.copies = value("copies");
        labels.user = value("user");
        labels.database = value("database");
        QString message;
        const int code = labels.run(stdin, &message);
        return tv::printCommandResult(code, {message});
    }
    case Command::CopyDatabase: {
        if (positionals.size() != 2) {
            tv::printLine(stderr, QStringLiteral("用法: tallyvane --copy-database FROM TO"));
            return tv::kCommandMisused;
        }
        QString error, key;
        if (!keyFromFile(&key, &error)) {
            tv::printLine(stderr, error);
            return tv::kCommandMisused;
        }
        const tv::Refusable<QString> copied = tv::ServerDatabase::copy(positionals[0], positionals[1], {}, key);
        if (copied) {
            tv::printLine(stdout, copied.value);
            return tv::kCommandDone;
        }
        tv::printLine(stderr, copied.why());
        // An empty database left on the server (by this or an interrupted earlier copy) is offered for
        // dropping; without an answer (no terminal, end of input) it stays.
        if (tv::ServerDatabase::isServer(positionals[1]) && tv::ServerDatabase::isEmpty(positionals[1])) {
            std::fprintf(stderr, "%s", "服务器上的目标数据库是空的。是否删除它？(y/N) ");
            std::fflush(stderr);
            char answer[16] = {};
            if (std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y')) {
                if (const std::optional<tv::Refusal> refusal = tv::ServerDatabase::dropEmpty(positionals[1]))
                    tv::printLine(stderr, refusal->text);
                else
                    tv::printLine(stderr, QStringLiteral("已删除服务器上的空数据库。"));
            } else {
                std::fputc('\n', stderr);
                tv::printLine(stderr, QStringLiteral("空数据库仍留在服务器上。"));
            }
        }
        return tv::kCommandRefused;
    }
    case Command::CreateDatabase: {
        const QString target = value("create-database");
        const bool demo = parser.isSet(QStringLiteral("demo"));
        QString error, key;
        if (!keyFromFile(&key, &error)) {
            tv::printLine(stderr, error);
            return tv::kCommandMisused;
        }
        if (tv::ServerDatabase::isServer(target) && parser.isSet(QStringLiteral("key-file"))) {
            tv::printLine(stderr, QStringLiteral("服务器上的数据库没有本机密钥，--key-file 只用于数据文件"));
            return tv::kCommandMisused;
        }
        const std::optional<tv::Refusal> refusal = tv::ServerDatabase::isServer(target)
                                                       ? tv::ServerDatabase::create(target, demo, QDate::currentDate())
                                                       : tv::DemoInstall::createDatabase(target, demo, key);
        if (!refusal) return tv::kCommandDone;
        tv::printLine(stderr, refusal->text);
        return tv::kCommandRefused;
    }
    default: break;
    }
    return tv::kCommandMisused;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The command line is read before any application object: a command decides whether the program
    // needs a screen, and every command runs without one.
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    QList<QCommandLineOption> options;
    for (const tv::CommandOptions::Option& o : tv::CommandOptions::all())
        options << (o.valueName.isEmpty() ? QCommandLineOption(o.names, o.help)
                                          : QCommandLineOption(o.names, o.help, o.valueName));
    for (const QCommandLineOption& o : options) parser.addOption(o);
    const bool parsed = parser.parse(args);
    QStringList given;
    for (const QString& n : parser.optionNames()) given << tv::CommandOptions::canonicalName(n);
    given.removeDuplicates();
    const tv::Refusable<Command> named = tv::CommandOptions::commandOf(given);
    if (!named) {
        tv::printLine(stderr, named.why());
        return tv::kCommandMisused;
    }
    const Command command = named.value;
    const bool longOption = std::any_of(args.begin() + 1, args.end(), [](const QString& a) { return a.startsWith(QLatin1String("--")); });
    if (!parsed && (command != Command::Start || longOption)) {
        tv::printLine(stderr, parseError(parser, args));
        return tv::kCommandMisused;
    }
    const auto refuseInapplicable = [&parser](Command c) {
        QStringList names;
        for (const QString& n : parser.optionNames()) names << tv::CommandOptions::canonicalName(n);
        names.removeDuplicates();
        const QString what = c == Command::Export   ? parser.value(QStringLiteral("export"))
                             : c == Command::Import ? parser.value(QStringLiteral("import"))
                                                    : QString();
        const QString refused = tv::CommandOptions::refusal(c, what, parser.value(QStringLiteral("kind")), names,
                                                            int(parser.positionalArguments().size()));
        if (!refused.isEmpty()) tv::printLine(stderr, refused);
        return !refused.isEmpty();
    };
    // A start with Qt's own options (-platform, -style…) is checked once Qt has taken them (and their values)
    // out of the arguments; any other is checked before a screen is asked for.
    if ((command != Command::Start || parsed) && refuseInapplicable(command)) return tv::kCommandMisused;

    switch (command) {
    case Command::Help: {
        const QByteArray text = tv::CommandOptions::helpText().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return tv::kCommandDone;
    }
    case Command::Version: tv::printLine(stdout, tv::CommandOptions::versionText()); return tv::kCommandDone;
    case Command::Start: break;
    default: {
        std::unique_ptr<QCoreApplication> app;
        if (command == Command::Export || command == Command::Labels) {
            // An export builds its window out of sight, labels are painted with the print's fonts: both run
            // the same on a machine without a screen.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // A script reads one line: the result or the refusal. Qt's own notes (no runtime folder, fonts)
            // stay out of it.
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtFatalMsg) tv::printLine(stderr, text);
            });
            app = std::make_unique<QApplication>(argc, argv);
            QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
        } else {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
        QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
        tv::AppSettings::keepPrivate();
#ifdef TV_HAVE_KEYRING
        // A database file's key may be kept in the keyring.
        tv::KeyringVault keyring;
        tv::PasswordVault::install(&keyring);
#endif
        return runCommand(command, parser);
    }
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    tv::AppSettings::keepPrivate();
    // Qt's own options are gone now: whatever is left must be the program's.
    if (!parser.parse(QCoreApplication::arguments())) {
        tv::printLine(stderr, parseError(parser, QCoreApplication::arguments()));
        return tv::kCommandMisused;
    }
    if (refuseInapplicable(Command::Start)) return tv::kCommandMisused;

    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    // A server that is slow to answer is waited for in front of the windows, with 取消.
    tv::ServerWaitDialog serverWait;
    tv::ServerWait::install(&serverWait);
    tv::useChineseLocale();
    tv::installQtTranslations();

#ifdef TV_HAVE_KEYRING
    // Server passwords and the database files' own keys.
    tv::KeyringVault keyring;
    tv::PasswordVault::install(&keyring);
#endif
    if (parser.isSet(QStringLiteral("install-demo"))) {
        // On failure the program's own first-run path asks for the database file.
        if (const std::optional<tv::Refusal> refusal = tv::DemoInstall::installIfUnset())
            tv::printLine(stderr, QStringLiteral("示例数据文件未能建立: ") + refusal->text);
    }

    // scripts/screenshots drives the program by the objectNames of its windows; when the script is done
    // the demo ends at once (its home folder and database are thrown away).
    tv::DemoScript demoScript;
    if (const QString script = qEnvironmentVariable("TALLYVANE_DEMO_SCRIPT"); !script.isEmpty()) {
        if (const std::optional<tv::Refusal> refusal = demoScript.start(script)) {
            tv::printLine(stderr, refusal->text);
            return 3;
        }
        QObject::connect(&demoScript, &tv::DemoScript::finished, [](int status) {
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(status);
        });
    }
    tv::Startup startup(tv::registerWindows);
    if (startup.run() == tv::Startup::Outcome::Ended) return 0;
    return QCoreApplication::exec();
}
