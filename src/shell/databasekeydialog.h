#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace tv {

class Session;

// 数据库密钥: the recovery sheet of the open database file's key, to print or save, and the change of key.
// Shown once when a new database is made (then closing before printing or saving asks first), and from
// the 系统设置 menu to an operator with the right 数据库初始化.
class DatabaseKeyDialog : public QDialog {
    Q_OBJECT
public:
    enum class Use { NewDatabase, Review };
    DatabaseKeyDialog(const QString& file, const QString& key, Use use, Session* session = nullptr,
                      QWidget* parent = nullptr);

    // The key shown now (after a change, the new one).
    QString key() const { return m_key; }

    // Gives the session's database file a new random key after the operator's word (`ask`: the question
    // that the file must not be open in another program), and records it in the operator log. False when
    // it was not changed (declined, or refused with a message).
    static bool changeKey(Session& session, QWidget* parent, bool ask = true);
    // Asks for the key of a file that the keys kept here do not open; empty when the operator cancels.
    static QString askKey(const QString& file, int attempt, QWidget* parent = nullptr);

protected:
    void reject() override;

private:
    void showSheet();
    void print();
    void save();
    void change();

    QString m_file;
    QString m_key;
    Use m_use;
    Session* m_session;
    bool m_kept = false;  // printed or saved
    QLabel* m_text = nullptr;
    QLabel* m_keyLabel = nullptr;
    QLabel* m_after = nullptr;
};

}  // namespace tv
