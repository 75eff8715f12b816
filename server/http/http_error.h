/*
 * An exception that carries an HTTP status and a user-facing message, with shorthands for the 400,
 * 403, 404 and 409 client errors.
 */
#pragma once

#include <QString>

#include <stdexcept>

namespace tarvo::server {

// Thrown anywhere below a route; the router turns it into {"message": ...} with the status.
class HttpError : public std::runtime_error
{
public:
    // what() gets the UTF-8 form of the message, and message() keeps the QString for the JSON
    // answer.
    HttpError(int status, QString message)
        : std::runtime_error(message.toStdString()), m_status(status), m_message(std::move(message))
    {
    }
    int status() const { return m_status; }
    const QString &message() const { return m_message; }

private:
    int m_status;
    QString m_message;
};

inline HttpError badRequest(const QString &message) { return HttpError(400, message); }
inline HttpError forbidden(const QString &message) { return HttpError(403, message); }
inline HttpError notFound(const QString &message) { return HttpError(404, message); }
inline HttpError conflict(const QString &message) { return HttpError(409, message); }

} // namespace tarvo::server
