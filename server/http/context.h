#pragma once

#include "domain/security.h"
#include "store/store.h"
#include "store/student_index.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <httplib.h>

#include <functional>
#include <optional>

namespace tarvo::server {

struct ServerOptions
{
    QString dbPath;
    qint64 accessTtlSeconds = 15 * 60;
    qint64 refreshTtlSeconds = 30 * 24 * 3600;
    qint64 maxUploadBytes = 5 * 1024 * 1024;
};

// Who may call a route: anyone, any signed-in user, a member of the X-Institution-Id
// institution (any role), or a member who manages it (OWNER or ADMIN).
enum class Access { Public, Signed, Member, Manager };

// One request as a handler sees it, after the guard has filled in the caller.
struct Context
{
    const httplib::Request &req;
    httplib::Response &res;
    Store &store;
    const ServerOptions &options;
    LoginThrottle &throttle;
    StudentIndex &studentIndex;

    qint64 userId = 0;
    qint64 institutionId = 0;
    QString role;

    bool isOwner() const { return role == QLatin1String("OWNER"); }

    // The body as a JSON object; 400 with a Turkish message when it is not one.
    QJsonObject body() const;
    // The numeric id of a path parameter; 404 with the given message when it is no id.
    qint64 pathId(int index, const QString &notFoundMessage) const;
    // A query parameter, or an empty text when it is absent.
    QString query(const char *name) const;

    void json(int status, const QJsonValue &value);
    void noContent();
    void file(const QByteArray &bytes, const QString &fileName, const char *mimeType);
};

using Handler = std::function<void(Context &)>;

class Routes
{
public:
    virtual ~Routes() = default;
    virtual void get(const char *pattern, Access access, Handler handler) = 0;
    virtual void post(const char *pattern, Access access, Handler handler) = 0;
    virtual void patch(const char *pattern, Access access, Handler handler) = 0;
    virtual void del(const char *pattern, Access access, Handler handler) = 0;
};

// Ids travel as texts; a missing, null or non-numeric one gives nullopt.
std::optional<qint64> idFrom(const QJsonValue &value);
QString idText(const QVariant &value);
QString idText(qint64 id);

// Reads a text member: absent → nullopt in `present`; JSON null → present with a null QString;
// any other kind than text → 400 "'<key>' alanı metin olmalı.".
struct TextMember
{
    bool present = false;
    QString value; // null QString for JSON null
};
TextMember textMember(const QJsonObject &o, const char *key);
// A member that may be a text or a number (ids); other kinds → 400.
TextMember idMember(const QJsonObject &o, const char *key);

} // namespace tarvo::server
