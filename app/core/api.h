#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tarvo {

class TokenStore;

// Every failed server call ends as an ApiException whose message() is the Turkish text to show
// (the server's "message" when it sent one). Catch `const UserError &` to also cover JsonError.
class ApiException : public UserError {
public:
    explicit ApiException(QString message, int status = 0)
        : UserError(std::move(message))
        , m_status(status)
    {
    }
    int status() const noexcept { return m_status; } // HTTP status; 0 when no answer arrived

private:
    int m_status;
};

struct DownloadResult {
    QByteArray bytes;                // never null: empty when the server sent no body
    std::optional<QString> fileName; // from Content-Disposition
};

// Query parameters; null values and empty texts are left out (see Api::q). Lists become repeated keys.
using Query = QJsonObject;

// The one REST client. Paths are relative to the base URL ("/students"). Every request carries
// the bearer token and the selected institution from the TokenStore; a 401 is cured once by a
// token refresh shared by all requests failing at the same time. Results are the decoded body:
// JSON when the server declares JSON (null for an empty body), otherwise the body as a text.
// Only connecting is time-limited (15 s); a slow answer is waited for.
class Api : public QObject {
    Q_OBJECT
public:
    Api(TokenStore &tokens, QString baseUrl, QObject *parent = nullptr);
    ~Api() override;

    QCoro::Task<QJsonValue> get(QString path, Query query = {});
    QCoro::Task<QJsonValue> post(QString path, std::optional<QJsonValue> body = std::nullopt); // {} when absent or null
    QCoro::Task<QJsonValue> patch(QString path, QJsonValue body);
    QCoro::Task<QJsonValue> del(QString path); // DELETE ("delete" is a C++ keyword)
    // Multipart POST: each field as a form field, plus the file part "file".
    QCoro::Task<QJsonValue> upload(QString path, QByteArray bytes, QString fileName,
                                   QMap<QString, QString> fields = {}, Query query = {});
    QCoro::Task<DownloadResult> download(QString path, Query query = {});

    void setBaseUrl(const QString &url); // requests under way keep the address they started with
    QString baseUrl() const { return m_baseUrl; }

    // Run when a 401 could not be cured by a refresh (the session signs out).
    void setOnUnauthorized(std::function<void()> callback) { m_onUnauthorized = std::move(callback); }
    // The limit on establishing a connection; tests shorten it.
    void setConnectTimeout(std::chrono::milliseconds limit) { m_connectTimeout = limit; }

    // Drops entries whose value is null/undefined or an empty text; everything else stays.
    static Query q(const Query &query);
    // File name from a Content-Disposition value: filename*=UTF-8''… (percent-decoded) first, then
    // filename="…". Throws ApiException on a malformed percent-encoding.
    static std::optional<QString> fileName(const QByteArray &contentDisposition);

    struct Call;
    struct Reply;

private:
    QCoro::Task<Reply> send(Call call);
    QCoro::Task<Reply> transmit(const Call &call, const QString &baseUrl, bool withHooks);
    QCoro::Task<bool> tryRefresh();
    ApiException wrap(const Reply &reply) const;
    QJsonValue decodeOrThrow(const Reply &reply) const;

    class RefreshFlight;

    TokenStore &m_tokens;
    QNetworkAccessManager *m_nam;
    QString m_baseUrl;
    std::chrono::milliseconds m_connectTimeout{15000};
    std::function<void()> m_onUnauthorized;
    std::shared_ptr<RefreshFlight> m_refresh; // present exactly while a refresh runs
};

} // namespace tarvo
