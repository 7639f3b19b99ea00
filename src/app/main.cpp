#include "app/checkcommand.h"
#include "app/commandline.h"
#include "app/demoinstall.h"
#include "app/demoscript.h"
#include "app/exportcommand.h"
#include "app/importcommand.h"
#include "core/serverdatabase.h"
#ifdef TV_HAVE_KEYRING
#include "app/keyringvault.h"
#endif
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "shell/qttranslations.h"
#include "shell/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QFont>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Writing a database and printing the help need no screen: they also run on a machine without one.
bool needsScreen(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--create-database", 17) == 0 || std::strcmp(a, "--copy-database") == 0 ||
            std::strcmp(a, "--import") == 0 || std::strncmp(a, "--import=", 9) == 0 || std::strcmp(a, "--check") == 0 ||
            std::strcmp(a, "-h") == 0 ||
            std::strcmp(a, "--help") == 0 || std::strcmp(a, "--help-all") == 0 || std::strcmp(a, "-?") == 0)
            return false;
    }
    return true;
}

bool isExport(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--export") == 0 || std::strncmp(argv[i], "--export=", 9) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool gui = needsScreen(argc, argv);
    // An export builds its window out of sight: it runs the same on a machine without a screen.
    if (gui && isExport(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // A script reads one line: the result or the refusal. Qt's own notes (no runtime folder, fonts)
        // stay out of it.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        });
    }
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));

    QCommandLineParser parser;
    parser.addHelpOption();
    // A target is a file, or a PostgreSQL server: postgresql://..., service=NAME or host=... dbname=...
    // (the password comes from ~/.pgpass or the service file, never from the command line).
    QCommandLineOption create(QStringLiteral("create-database"),
                              QStringLiteral("写一个新的数据库（数据文件，或服务器：postgresql://… / service=服务名）"),
                              QStringLiteral("FILE|SERVER"));
    QCommandLineOption copy(QStringLiteral("copy-database"),
                            QStringLiteral("把整个数据库从 FROM 复制到新的 TO（数据文件或服务器），复制后核对行数和合计"));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("同时写入示例数据"));
    QCommandLineOption installDemo(QStringLiteral("install-demo"),
                                   QStringLiteral("尚未设置数据文件时, 建立示例数据文件并记下它的位置"));
    parser.addOption(create);
    parser.addOption(copy);
    parser.addPositionalArgument(QStringLiteral("FROM TO"), QStringLiteral("--copy-database 的源和目标"));
    parser.addOption(demo);
    parser.addOption(installDemo);
    // --export WHAT FILE [filters] --user NAME: the password is read from standard input.
    QCommandLineOption exportWhat(QStringLiteral("export"),
                                  QStringLiteral("把列表或结果导出到 FILE（.xlsx 或 .csv）：%1")
                                      .arg(tv::ExportCommand::targets().join(QStringLiteral(", "))),
                                  QStringLiteral("WHAT"));
    QCommandLineOption exportUser(QStringLiteral("user"), QStringLiteral("导出的操作员（口令从标准输入读入）"),
                                  QStringLiteral("NAME"));
    parser.addOption(exportWhat);
    parser.addOption(exportUser);
    QList<QCommandLineOption> filterOptions;
    for (const QString& name : tv::ExportCommand::valueOptions())
        filterOptions << QCommandLineOption(name, QStringLiteral("导出的条件"), QStringLiteral("VALUE"));
    for (const QString& name : tv::ExportCommand::switchOptions())
        filterOptions << QCommandLineOption(name, QStringLiteral("导出的条件"));
    for (const QCommandLineOption& o : filterOptions) parser.addOption(o);
    // --import WHAT FILE [--update] --user NAME: the password is read from standard input.
    QCommandLineOption importWhat(QStringLiteral("import"),
                                  QStringLiteral("从 FILE（.xlsx 或 .csv）导入：goods, departments, suppliers, opening"),
                                  QStringLiteral("WHAT"));
    QCommandLineOption importUpdate(QStringLiteral("update"), QStringLiteral("导入时更新已有记录"));
    QCommandLineOption importSheet(QStringLiteral("sheet"), QStringLiteral("导入的工作表（缺省为第一个）"),
                                   QStringLiteral("NAME"));
    QCommandLineOption importGoodRows(QStringLiteral("good-rows-only"), QStringLiteral("有错误的行不导入，只导入正确的行"));
    parser.addOption(importWhat);
    parser.addOption(importUpdate);
    parser.addOption(importSheet);
    parser.addOption(importGoodRows);
    // --check --user NAME: the ledger check for a scheduled job; exit status 0 only when nothing is found.
    QCommandLineOption check(QStringLiteral("check"), QStringLiteral("账务检查：发现的问题每行一条，无问题时退出码为 0"));
    parser.addOption(check);
    if (parser.parse(QCoreApplication::arguments()) && parser.isSet(check)) {
        tv::CheckCommand command;
        command.user = parser.value(exportUser);
        QStringList lines;
        QString error;
        const int code = command.run(stdin, &lines, &error);
        for (const QString& line : std::as_const(lines)) std::printf("%s\n", line.toUtf8().constData());
        if (!error.isEmpty()) std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return code;
    }
    if (parser.parse(QCoreApplication::arguments()) && parser.isSet(importWhat)) {
        tv::ImportCommand command;
        command.what = parser.value(importWhat);
        command.file = parser.positionalArguments().value(0);
        command.user = parser.value(exportUser);
        command.sheet = parser.value(importSheet);
        command.department = parser.value(QStringLiteral("department"));
        command.update = parser.isSet(importUpdate);
        command.goodRowsOnly = parser.isSet(importGoodRows);
        QStringList lines;
        const int code = command.run(stdin, &lines);
        return tv::printCommandResult(code, lines);
    }
    if (isExport(argc, argv)) {
        // A wrong option is one line, as every other refusal of the export.
        if (!parser.parse(QCoreApplication::arguments())) {
            std::fprintf(stderr, "%s\n", parser.errorText().toUtf8().constData());
            return 2;
        }
        tv::ExportCommand command;
        command.what = parser.value(exportWhat);
        command.file = parser.positionalArguments().value(0);
        command.user = parser.value(exportUser);
        for (const QCommandLineOption& o : filterOptions) {
            const QString name = o.names().constFirst();
            if (!parser.isSet(o)) continue;
            command.filters.insert(name, o.valueName().isEmpty() ? QStringLiteral("1") : parser.value(o));
        }
        QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
        QString message;
        const int code = command.run(stdin, &message);
        return tv::printCommandResult(code, {message});
    }
    parser.process(*app);

    if (parser.isSet(copy)) {
        const QStringList sides = parser.positionalArguments();
        if (sides.size() != 2) {
            std::fprintf(stderr, "%s\n", "用法: tallyvane --copy-database FROM TO");
            return 2;
        }
        QString summary, error;
        if (tv::ServerDatabase::copy(sides[0], sides[1], &summary, &error)) {
            std::printf("%s\n", summary.toUtf8().constData());
            return 0;
        }
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        // An empty database left on the server (by this or an interrupted earlier copy) is offered for
        // dropping; without an answer (no terminal, end of input) it stays.
        if (tv::ServerDatabase::isServer(sides[1]) && tv::ServerDatabase::isEmpty(sides[1])) {
            std::fprintf(stderr, "%s", "服务器上的目标数据库是空的。是否删除它？(y/N) ");
            std::fflush(stderr);
            char answer[16] = {};
            if (std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y')) {
                QString dropError;
                if (tv::ServerDatabase::dropEmpty(sides[1], &dropError))
                    std::fprintf(stderr, "%s\n", "已删除服务器上的空数据库。");
                else
                    std::fprintf(stderr, "%s\n", dropError.toUtf8().constData());
            } else {
                std::fprintf(stderr, "\n%s\n", "空数据库仍留在服务器上。");
            }
        }
        return 1;
    }
    if (parser.isSet(create)) {
        const QString target = parser.value(create);
        QString error;
        const bool ok = tv::ServerDatabase::isServer(target)
                            ? tv::ServerDatabase::create(target, parser.isSet(demo), QDate::currentDate(), &error)
                            : tv::DemoInstall::createDatabase(target, parser.isSet(demo), &error);
        if (ok) return 0;
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    if (!gui) return 0;

    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    tv::useChineseLocale();
    tv::installQtTranslations();

    if (parser.isSet(installDemo)) {
        QString error;
        // On failure the program's own first-run path asks for the database file.
        if (!tv::DemoInstall::installIfUnset(&error))
            std::fprintf(stderr, "示例数据文件未能建立: %s\n", error.toUtf8().constData());
    }

#ifdef TV_HAVE_KEYRING
    // Asked only when the data is on a server: the file never needs it.
    tv::KeyringVault keyring;
    tv::PasswordVault::install(&keyring);
#endif
    // scripts/screenshots drives the program by the objectNames of its windows; when the script is done
    // the demo ends at once (its home folder and database are thrown away).
    tv::DemoScript demoScript;
    if (const QString script = qEnvironmentVariable("TALLYVANE_DEMO_SCRIPT"); !script.isEmpty()) {
        QString error;
        if (!demoScript.start(script, &error)) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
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
