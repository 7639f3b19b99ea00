// Makes the large benchmark database (or finds it in the cache) and prints its path.
// Usage: largedata_make [vouchers [goods [departments [years]]]]
#include "largedata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tv::bench::LargeDataSpec spec;
    if (argc > 1) spec.vouchers = QString::fromLocal8Bit(argv[1]).toInt();
    if (argc > 2) spec.goods = QString::fromLocal8Bit(argv[2]).toInt();
    if (argc > 3) spec.departments = QString::fromLocal8Bit(argv[3]).toInt();
    if (argc > 4) spec.years = QString::fromLocal8Bit(argv[4]).toInt();
    try {
        QElapsedTimer t;
        t.start();
        const QString file = tv::bench::largeDatabase(spec);
        std::printf("%s\n", qPrintable(file));
        std::fprintf(stderr, "%.1f s\n", t.elapsed() / 1000.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
