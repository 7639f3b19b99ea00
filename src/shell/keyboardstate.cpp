/*
 * Keeps Caps Lock, Num Lock and Insert state. An application-wide event filter flips three flags
 * on key presses. The two lock getters prefer the LED state read from sysfs on each call, and fall
 * back to the flags only where no LED can be read.
 */
#include "shell/keyboardstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>

namespace tv {

namespace {
// -1: no LED found; 0/1: state of the first LED of that kind.
int ledState(const QString& suffix) {
    const QDir leds(QStringLiteral("/sys/class/leds"));
    if (!leds.exists()) return -1;
    // Matches entries ending in "::capslock" or "::numlock" and reads the first brightness file
    // that opens; e.g. "1\n" trims to 1, which is above 0, so the result is 1.
    const QStringList names = leds.entryList({QStringLiteral("*::") + suffix}, QDir::Dirs | QDir::System);
    for (const QString& n : names) {
        QFile f(leds.filePath(n + QStringLiteral("/brightness")));
        if (f.open(QIODevice::ReadOnly)) return f.readAll().trimmed().toInt() > 0 ? 1 : 0;
    }
    return -1;
}
}  // namespace

KeyboardState::KeyboardState(QObject* parent) : QObject(parent) {
    // Without an application object no filter is installed, and the flags keep their start values.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

bool KeyboardState::capsLock() const {
    const int s = ledState(QStringLiteral("capslock"));
    return s < 0 ? m_caps : s == 1;
}

bool KeyboardState::numLock() const {
    const int s = ledState(QStringLiteral("numlock"));
    return s < 0 ? m_num : s == 1;
}

bool KeyboardState::eventFilter(QObject* watched, QEvent* event) {
    // Each key press reaches the filter once per receiving object; count it only for the focus window.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Auto-repeat is skipped, so holding a key flips its flag only once.
        if (!k->isAutoRepeat()) {
            switch (k->key()) {
            case Qt::Key_CapsLock: m_caps = !m_caps; break;
            case Qt::Key_NumLock: m_num = !m_num; break;
            case Qt::Key_Insert: m_insert = !m_insert; break;
            default: break;
            }
        }
    }
    // The base filter returns false, so every key still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

}  // namespace tv
