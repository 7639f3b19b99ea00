#pragma once
#include <QString>
#include <stdexcept>

namespace tv {

// An error raised by the database engine or by a statement the store refused.
class DbError : public std::runtime_error {
public:
    DbError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message) {}
    int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

}  // namespace tv
