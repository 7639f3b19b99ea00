#pragma once
#include <QObject>

namespace tv {

// Caps Lock, Num Lock and Insert state for the status bar. The lock states come from the keyboard
// LEDs where the system exposes them; otherwise they follow the lock keys pressed in the program.
// Insert toggles with the Insert key.
class KeyboardState : public QObject {
    Q_OBJECT
public:
    explicit KeyboardState(QObject* parent = nullptr);

    bool capsLock() const;
    bool numLock() const;
    bool insert() const { return m_insert; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_caps = false;
    bool m_num = false;
    bool m_insert = true;
};

}  // namespace tv
