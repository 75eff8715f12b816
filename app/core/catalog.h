#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The reference lists of the selected institution, fetched once, shared by every page and fetched
// again when the institution changes.
namespace tarvo {

class Api;
class InstitutionIdValue;

struct Grade {
    QString id;
    QString name;
    qint64 studentCount = 0;
    static Grade fromJson(const QJsonObject &obj);
    bool operator==(const Grade &) const = default;
};

struct Term {
    QString id;
    QString name;
    bool isCurrent = false;
    static Term fromJson(const QJsonObject &obj);
    bool operator==(const Term &) const = default;
};

struct Option {
    QString id;
    QString name;
    std::optional<QString> code;
    static Option fromJson(const QJsonObject &obj);
    bool operator==(const Option &) const = default;
};

// The term marked current, else the first one, else none.
std::optional<Term> currentTermOf(const QList<Term> &terms);

// The signal half of an async value (templates cannot declare signals).
class AsyncValueBase : public QObject {
    Q_OBJECT
public:
    enum class State { pending, failed, finished };

    State state() const { return m_state; }
    bool isPending() const { return m_state == State::pending; }
    std::exception_ptr error() const { return m_error; }
    QString errorText() const; // the failure's message, empty unless failed

    // Starts the first fetch when nothing was fetched yet.
    virtual void ensure() = 0;
    // Drops the value and fetches again.
    virtual void invalidate() = 0;

    // How many connections follow this value.
    int watchers() const;

Q_SIGNALS:
    // Every change of state or value.
    void changed();

protected:
    using QObject::QObject;
    struct NextChange;

    State m_state = State::pending;
    std::exception_ptr m_error;
};

// Resumes a waiter at the next change. Not qCoro(signal): its resumptions are queued while the
// connection stays open, so two changes in one turn (pending, then a failure raised at once) would
// resume a frame that has already finished.
struct AsyncValueBase::NextChange {
    AsyncValueBase *value;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(value, &AsyncValueBase::changed, value, [connection, handle, v = value] {
            QObject::disconnect(*connection);
            QMetaObject::invokeMethod(v, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

// A value that arrives later: pending, failed (with the error) or finished (with the value).
template <typename T>
class AsyncValue : public AsyncValueBase {
public:
    const std::optional<T> &value() const { return m_value; } // set only when finished

    // The finished value; throws the failure. Starts the fetch when needed and waits for it.
    QCoro::Task<T> get()
    {
        ensure();
        QPointer<AsyncValueBase> self(this);
        while (self && m_state == State::pending)
            co_await NextChange{this};
        if (!self)
            throw std::runtime_error("catalog closed");
        if (m_state == State::failed)
            std::rethrow_exception(m_error);
        // A copy: co_return moves from what it is given, and the cached value must stay.
        T value = *m_value;
        co_return value;
    }

protected:
    using AsyncValueBase::AsyncValueBase;

    void setPending()
    {
        m_state = State::pending;
        m_value.reset();
        m_error = nullptr;
        Q_EMIT changed();
    }
    void setValue(T value)
    {
        m_state = State::finished;
        m_value = std::move(value);
        m_error = nullptr;
        Q_EMIT changed();
    }
    void setError(std::exception_ptr error)
    {
        m_state = State::failed;
        m_value.reset();
        m_error = error;
        Q_EMIT changed();
    }

    std::optional<T> m_value;
};

// An async value fetched from the server by `fetch`. Only the newest fetch's answer is kept.
template <typename T>
class FetchedValue final : public AsyncValue<T> {
public:
    using Fetch = std::function<QCoro::Task<T>()>;
    explicit FetchedValue(Fetch fetch, QObject *parent = nullptr) : AsyncValue<T>(parent), m_fetch(std::move(fetch)) {}

    void ensure() override
    {
        if (!m_started)
            refetch();
    }
    void invalidate() override { refetch(); }

    // The value is out of date: fetch again now, or only on the next read.
    void reset(bool refetchNow)
    {
        if (!m_started)
            return;
        if (refetchNow) {
            refetch();
        } else {
            m_started = false;
            ++m_generation;
            this->m_value.reset();
            this->m_error = nullptr;
            this->m_state = AsyncValueBase::State::pending;
        }
    }

private:
    void refetch()
    {
        m_started = true;
        const int generation = ++m_generation;
        this->setPending();
        run(generation);
    }

    QCoro::Task<> run(int generation)
    {
        QPointer<AsyncValueBase> self(this);
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await m_fetch());
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || generation != m_generation)
            co_return;
        if (error)
            this->setError(error);
        else
            this->setValue(std::move(*value));
    }

    Fetch m_fetch;
    bool m_started = false;
    int m_generation = 0;
};

// A view's interest in one async value at a time: starts its fetch, calls back on every change and
// stops following when switched to another value or destroyed, so that an unwatched value is only
// fetched again on its next read.
class Follow {
public:
    Follow() = default;
    ~Follow() { QObject::disconnect(m_connection); }
    Follow(const Follow &) = delete;
    Follow &operator=(const Follow &) = delete;

    void to(AsyncValueBase &value, QObject *context, std::function<void()> onChange)
    {
        if (m_value == &value)
            return;
        QObject::disconnect(m_connection);
        m_value = &value;
        m_connection = QObject::connect(&value, &AsyncValueBase::changed, context, std::move(onChange));
        value.ensure(); // may report a change at once
    }
    void stop()
    {
        QObject::disconnect(m_connection);
        m_value = nullptr;
    }

private:
    QPointer<AsyncValueBase> m_value;
    QMetaObject::Connection m_connection;
};

// The list of a finished value, else an empty one (while loading or after a failure).
template <typename T> T valueOr(const AsyncValue<T> &value)
{
    return value.value().value_or(T());
}

// The catalogs of the selected institution. Owned by AppContext.
class Catalogs : public QObject {
    Q_OBJECT
public:
    Catalogs(Api &api, InstitutionIdValue &institutionId, QObject *parent = nullptr);
    ~Catalogs() override;

    // GET /sections, with "termId" unless absent or empty; one value per term id (absent and empty
    // are kept apart).
    AsyncValue<QList<QJsonObject>> &sectionsProvider(const std::optional<QString> &termId);
    AsyncValue<QList<Grade>> &gradesProvider() { return *m_grades; }
    AsyncValue<QList<Term>> &termsProvider() { return *m_terms; }
    AsyncValue<std::optional<Term>> &currentTermProvider() { return *m_currentTerm; }
    AsyncValue<QList<Option>> &examTypesProvider() { return *m_examTypes; }
    AsyncValue<QList<Option>> &publishersProvider() { return *m_publishers; }

    // After a change to the sections: every term's list is fetched again.
    void invalidateSections();

private:
    class CurrentTerm;
    void institutionChanged(bool hasInstitution);

    Api &m_api;
    std::map<std::optional<QString>, std::unique_ptr<FetchedValue<QList<QJsonObject>>>> m_sections;
    std::unique_ptr<FetchedValue<QList<Grade>>> m_grades;
    std::unique_ptr<FetchedValue<QList<Term>>> m_terms;
    std::unique_ptr<AsyncValue<std::optional<Term>>> m_currentTerm;
    std::unique_ptr<FetchedValue<QList<Option>>> m_examTypes;
    std::unique_ptr<FetchedValue<QList<Option>>> m_publishers;
};

} // namespace tarvo
