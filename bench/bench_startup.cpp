// Start-up to the login dialog painted, in one process: the program's path (open the keyed database, read
// the operators, build and show the login dialog, until its first paint) in the same iterations as its
// floor. The database is a delivered one under a raw key of its own, as new files are made, so "system"
// still has the delivered password: the case in which the dialog shows a hint. The whole process (dynamic
// linking, Qt's own start, the main window) is timed by bench/startup_pair.sh.
// Floor: open the file with the same raw key and verify it, show a plain dialog, until its first paint: a
// login cannot show with less.
#include "paired.h"
#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "core/session/session.h"
#include "shell/logindialog.h"
#include "store/connection.h"
#include "store/databasebuilder.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tv;

namespace {

// A raw key, as every new database file gets: no key derivation on either side.
const QString& key() {
    static const QString k = DatabaseKeys::generate();
    return k;
}

// Shows the dialog; returns the moment of its first paint, after the events queued up to then have run
// (what the paint itself queues is not part of getting the dialog on screen).
class PaintWatch : public QObject {
public:
    bool painted = false;
    bench::Clock::time_point at;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !painted) {
            painted = true;
            at = bench::Clock::now();
        }
        return QObject::eventFilter(o, e);
    }
};

bench::Clock::time_point showUntilPainted(QDialog& d) {
    PaintWatch w;
    d.installEventFilter(&w);
    d.show();
    while (!w.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    d.removeEventFilter(&w);
    return w.at;
}

struct Data {
    QTemporaryDir dir;
    QString file;
    Data() {
        file = dir.filePath(QStringLiteral("start.db"));
        DatabaseBuilder::createDelivered(file, key(), AppSettings::initialPassword(), QDate(2026, 12, 13));
    }
};

void BM_StartupToLoginPainted(benchmark::State& state) {
    static Data data;
    double prog = 0, base = 0;
    int64_t n = 0;
    for (auto _ : state) {
        double bare = 0, program = 0;
        {
            const auto t0 = bench::Clock::now();
            auto conn = Connection::open(data.file, key());
            QDialog d;
            auto* lay = new QVBoxLayout(&d);
            lay->addWidget(new QLabel(QStringLiteral("选择操作员,输入对应的口令"), &d));
            bare = bench::seconds(t0, showUntilPainted(d));
        }
        {
            const auto t0 = bench::Clock::now();
            Session session(Connection::open(data.file, key()));
            auto dialog = std::make_unique<LoginDialog>(session, nullptr);
            program = bench::seconds(t0, showUntilPainted(*dialog));
        }
        base += bare;
        prog += program;
        state.SetIterationTime(program);
        ++n;
    }
    state.counters["bare_ms"] = n ? base / double(n) * 1000.0 : 0;
    state.counters["ratio"] = base > 0 ? prog / base : 0;
}
BENCHMARK(BM_StartupToLoginPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tv::bench::runBenchmarks(argc, argv);
}
