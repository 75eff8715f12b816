#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tarvo {

// Every failure the user may see derives from UserError and carries the Turkish text to show.
// Pages catch `const tarvo::UserError &` once and display `message()`: that covers server errors
// (ApiException), unexpected JSON shapes (JsonError) and secure-storage failures (StorageError).
class UserError : public std::exception {
public:
    explicit UserError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A value of the wrong kind where a JSON accessor demands one (see json.h).
class JsonError : public UserError {
public:
    using UserError::UserError;
};

// The secure storage (OS keychain) could not be read or written.
class StorageError : public UserError {
public:
    using UserError::UserError;
};

} // namespace tarvo
