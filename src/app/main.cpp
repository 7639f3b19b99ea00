#include "app/demoinstall.h"
#include "app/windowregistry.h"
#include "shell/appsettings.h"
#include "shell/qttranslations.h"
#include "shell/startup.h"
#include "store/connection.h"
#include "store/databasebuilder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QFont>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    tv::installQtTranslations();

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption create(QStringLiteral("create-database"), QStringLiteral("写一个新的数据文件"),
                              QStringLiteral("FILE"));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("同时写入示例数据"));
    QCommandLineOption installDemo(QStringLiteral("install-demo"),
                                   QStringLiteral("尚未设置数据文件时, 建立示例数据文件并记下它的位置"));
    parser.addOption(create);
    parser.addOption(demo);
    parser.addOption(installDemo);
    parser.process(app);

    if (parser.isSet(create)) {
        try {
            const QString file = parser.value(create);
            tv::DatabaseBuilder::createDelivered(file, tv::AppSettings::databaseKey(),
                                                 tv::AppSettings::initialPassword(), QDate::currentDate());
            if (parser.isSet(demo)) {
                auto conn = tv::Connection::open(file, tv::AppSettings::databaseKey());
                tv::DatabaseBuilder::addDemoData(*conn, QDate::currentDate());
            }
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }

    if (parser.isSet(installDemo)) {
        QString error;
        // On failure the program's own first-run path asks for the database file.
        if (!tv::DemoInstall::installIfUnset(&error))
            std::fprintf(stderr, "示例数据文件未能建立: %s\n", error.toUtf8().constData());
    }

    tv::Startup startup(tv::registerWindows);
    if (startup.run() == tv::Startup::Outcome::Ended) return 0;
    return app.exec();
}
