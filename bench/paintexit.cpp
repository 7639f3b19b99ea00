// Preloaded into a Qt program (LD_PRELOAD) to time its start-up from outside: the process ends with status
// 0 as soon as the window named by TV_PAINT_EXIT_WINDOW (an objectName) has had its first paint, once the
// events queued up to then have run (the paint and its flush to the screen). The same library ends the
// program and the bare program it is paired with, so both are measured the same way.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

class PaintExit : public QObject {
public:
    explicit PaintExit(QString window) : m_window(std::move(window)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_seen && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->window()->objectName() == m_window) {
                m_seen = true;
                QTimer::singleShot(0, [] {
                    std::fflush(stdout);
                    std::fflush(stderr);
                    std::_Exit(0);
                });
            }
        }
        return false;
    }

private:
    QString m_window;
    bool m_seen = false;
};

void install() {
    const QString window = qEnvironmentVariable("TV_PAINT_EXIT_WINDOW");
    if (window.isEmpty() || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(new PaintExit(window));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
