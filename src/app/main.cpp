#include "shell/appsettings.h"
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

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption create(QStringLiteral("create-database"), QStringLiteral("写一个新的数据文件"),
                              QStringLiteral("FILE"));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("同时写入示例数据"));
    parser.addOption(create);
    parser.addOption(demo);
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
    return 0;
}
