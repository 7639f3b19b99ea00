#pragma once
#include <QString>
#include <stdexcept>

namespace tv {

// An error raised by the database engine or by a statement the store refused.
// kind() is the same on every engine; code() is the engine's own number (SQLite result code, or
// for PostgreSQL the SQLSTATE in sqlState() and 0 as code).
class DbError : public std::runtime_error {
public:
    enum class Kind {
        Other,
        CantOpen,        // file missing or server unreachable
        NotADatabase,    // wrong key or not a database file
        Constraint,      // unique key or other constraint violated
        LockTimeout,     // another connection held the lock too long
        Retryable,       // serialization failure or deadlock: run the whole transaction again
        Aborted,         // a statement failed earlier in this transaction: only a rollback helps
        ConnectionLost,  // the server connection broke (reconnected: the transaction is gone)
    };

    DbError(int code, const QString& message) : DbError(Kind::Other, code, message) {}
    DbError(Kind kind, int code, const QString& message, const QString& sqlState = {})
        : std::runtime_error(message.toStdString()), m_kind(kind), m_code(code), m_message(message),
          m_sqlState(sqlState) {}
    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    QString message() const { return m_message; }
    QString sqlState() const { return m_sqlState; }

private:
    Kind m_kind;
    int m_code;
    QString m_message;
    QString m_sqlState;
};

}  // namespace tv
