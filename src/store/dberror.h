#pragma once
#include <QString>
#include <stdexcept>

namespace tv {

// What went wrong, in terms that do not depend on the database engine. Windows and start-up decide
// what to tell the operator from the kind alone; the engine's own code and text travel beside it.
enum class DbErrorKind {
    Other,                   // anything else, including errors the program raises itself
    MissingFile,             // the database file does not exist or cannot be opened
    NotADatabaseOrWrongKey,  // the file is no database, is damaged, or the key does not fit
    MissingTable,            // a statement names a table or view the database does not hold
    Constraint,              // a key, unique, not-null or check constraint refused the data
    DataType,                // a value of the wrong type or out of range for its column
    Busy,                    // another program or operator holds a lock longer than we wait
    ReadOnly,                // the database cannot be written
    DiskFull,                // no room left on the disk
    Io,                      // the disk or the network share failed while reading or writing
    CantConnect,             // the database server cannot be reached or refuses the login
    ConnectionLost,          // the server connection broke; it is open again, the transaction is gone
    Retryable,               // serialization failure or deadlock: run the whole transaction again
    Aborted                  // an earlier statement failed inside the transaction: only a rollback helps
};

// An error raised by the database engine or by a statement the store refused.
class DbError : public std::runtime_error {
public:
    using Kind = DbErrorKind;

    DbError(Kind kind, int engineCode, const QString& message, const QString& subject = QString())
        : std::runtime_error(message.toStdString()),
          m_kind(kind),
          m_code(engineCode),
          m_message(message),
          m_subject(subject) {}
    // An error the program raises itself, with a number of its own.
    DbError(int code, const QString& message) : DbError(Kind::Other, code, message) {}

    Kind kind() const { return m_kind; }
    // The engine's own result code (for the operator's error box and for support), or the program's number.
    int code() const { return m_code; }
    QString message() const { return m_message; }
    // What the error is about when the store knows it: the missing table's name for MissingTable.
    QString subject() const { return m_subject; }
    // The server's five-character SQLSTATE (PostgreSQL); empty on the file.
    QString sqlState() const { return m_sqlState; }
    DbError& setSqlState(const QString& state) {
        m_sqlState = state;
        return *this;
    }
    // A commit was sent and its answer lost, and the server could not be asked afterwards whether it
    // stored the work: it may be stored. (A lost commit the server was asked about is either no error
    // at all or a ConnectionLost that stored nothing.)
    bool maybeStored() const { return m_maybeStored; }
    DbError& setMaybeStored(bool v = true) {
        m_maybeStored = v;
        return *this;
    }

private:
    Kind m_kind;
    int m_code;
    QString m_message;
    QString m_subject;
    QString m_sqlState;
    bool m_maybeStored = false;
};

}  // namespace tv
