/*
 * Keeps the terms, grades and per-term section lists, each in a shared slot that a background
 * fetch coroutine fills. A reader gets whatever the slot holds, which is empty while loading or
 * after a failure, and learns of arrivals through changed(). The await methods wait on that signal
 * until a value or an error lands. A reload replaces slots instead of clearing them, so a fetch
 * still running for an abandoned slot finds itself the sole owner and drops its result. A change
 * of institution id drops the terms and sections and refetches the grades.
 */
#include "features/students/catalog_link.h"

#include "core/api.h"
#include "core/context.h"
#include "core/json.h"
#include "core/session.h"

#include <QHash>
#include <QPointer>

#include <coroutine>

namespace tarvo {

// Interim: each link fetches its own lists until the shared catalogs are in place.
namespace {

// A list's load state: nothing set while loading, value after success, error after failure.
template <typename T> struct Slot {
    std::optional<T> value;
    std::optional<QString> error;
};

template <typename T> using SlotPtr = std::shared_ptr<Slot<T>>;

// Runs one fetch and stores its outcome in the slot it was started for. An exception becomes the
// slot's error text. The link pointer guards against the link being destroyed during the await. A
// use count of one means the load's own copy is the last reference, because the lists now point at
// a newer slot.
template <typename T, typename Fetch>
QCoro::Task<> load(QPointer<CatalogLink> link, SlotPtr<T> slot, Fetch fetch)
{
    std::optional<T> value;
    std::optional<QString> error;
    try {
        value = co_await fetch();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // A slot that was replaced meanwhile is no longer shown by anybody.
    if (!link || slot.use_count() == 1)
        co_return;
    slot->value = std::move(value);
    slot->error = std::move(error);
    Q_EMIT link->changed();
}

QCoro::Task<QList<CatalogLink::Term>> fetchTerms(Api *api)
{
    QList<CatalogLink::Term> out;
    for (const QJsonObject &o : asJsonList(co_await api->get(QStringLiteral("/terms"))))
        out.append({s(o, "id"), s(o, "name"), b(o, "isCurrent")});
    co_return out;
}

QCoro::Task<QList<CatalogLink::Grade>> fetchGrades(Api *api)
{
    QList<CatalogLink::Grade> out;
    for (const QJsonObject &o : asJsonList(co_await api->get(QStringLiteral("/grades"))))
        out.append({s(o, "id"), s(o, "name"), int(i(o, "studentCount"))});
    co_return out;
}

QCoro::Task<QList<QJsonObject>> fetchSections(Api *api, QString termId)
{
    const Query query{{QStringLiteral("termId"), termId}};
    const QJsonValue answer = co_await api->get(QStringLiteral("/sections"), query);
    co_return asJsonList(answer);
}

// Resumes at the next change of the link. Not qCoro(signal): its queued resumptions pile up when the
// signal fires twice in a row, and the second one runs on a finished frame.
struct NextChange {
    CatalogLink *link;
    bool await_ready() const noexcept { return false; }
    // Connects once per wait: the first changed() disconnects the connection and posts the
    // resumption through the event queue, so the coroutine continues after the emitter returns and
    // a second emission has nothing left to resume.
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(link, &CatalogLink::changed, link, [connection, handle, l = link] {
            QObject::disconnect(*connection);
            QMetaObject::invokeMethod(l, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

// Held through a shared pointer so slots can be swapped while loads still hold the old ones.
struct CatalogLink::Lists {
    SlotPtr<QList<Term>> terms;
    SlotPtr<QList<Grade>> grades;
    QHash<QString, SlotPtr<QList<QJsonObject>>> sections;
};

CatalogLink::CatalogLink(AppContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_lists(std::make_shared<Lists>())
{
    // Starts from scratch: a new terms slot, no cached sections, and a grade refetch that keeps
    // the old grades visible.
    auto reload = [this] {
        Api *api = &m_ctx.api();
        // Replacing the slot leaves any earlier terms fetch as the only owner of the old one, so
        // that fetch's result is ignored.
        m_lists->terms = std::make_shared<Slot<QList<Term>>>();
        m_lists->sections.clear();
        load(QPointer(this), m_lists->terms, [api] { return fetchTerms(api); });
        invalidateGrades();
    };
    reload();
    connect(&ctx.institutionId(), &InstitutionIdValue::changed, this, reload);
}

QList<CatalogLink::Term> CatalogLink::terms() const
{
    return m_lists->terms->value.value_or(QList<Term>());
}

QList<CatalogLink::Grade> CatalogLink::grades() const
{
    return m_lists->grades->value.value_or(QList<Grade>());
}

// Lazily creates the term's slot on first request and starts its fetch, returning empty until it
// lands; later calls return the stored list, or empty after a failure.
QList<QJsonObject> CatalogLink::sections(const QString &termId)
{
    auto it = m_lists->sections.find(termId);
    if (it == m_lists->sections.end()) {
        auto slot = std::make_shared<Slot<QList<QJsonObject>>>();
        m_lists->sections.insert(termId, slot);
        Api *api = &m_ctx.api();
        load(QPointer(this), slot, [api, termId] { return fetchSections(api, termId); });
        return {};
    }
    return (*it)->value.value_or(QList<QJsonObject>());
}

bool CatalogLink::gradesReady() const
{
    return m_lists->grades->value.has_value();
}

std::optional<QString> CatalogLink::gradesError() const
{
    return m_lists->grades->error;
}

// A term never asked for, or one whose fetch failed, counts as not ready.
bool CatalogLink::sectionsReady(const QString &termId) const
{
    auto slot = m_lists->sections.value(termId);
    return slot && slot->value.has_value();
}

std::optional<QString> CatalogLink::sectionsError(const QString &termId) const
{
    auto slot = m_lists->sections.value(termId);
    return slot ? slot->error : std::nullopt;
}

QCoro::Task<QList<CatalogLink::Term>> CatalogLink::awaitTerms()
{
    QPointer<CatalogLink> self(this);
    // The slot is re-read after each change, so a reload that swaps in a new terms slot is waited
    // on too; a destroyed link ends the wait with an empty list.
    while (self && !m_lists->terms->value && !m_lists->terms->error)
        co_await NextChange{this};
    co_return self ? terms() : QList<Term>();
}

QCoro::Task<QList<CatalogLink::Grade>> CatalogLink::awaitGrades()
{
    QPointer<CatalogLink> self(this);
    while (self && !m_lists->grades->value && !m_lists->grades->error)
        co_await NextChange{this};
    co_return self ? grades() : QList<Grade>();
}

// With terms A, B(current), C this gives B; with A, C and none marked it gives A; with no terms,
// or a failed fetch, it gives none.
QCoro::Task<std::optional<CatalogLink::Term>> CatalogLink::awaitCurrentTerm()
{
    const QList<Term> list = co_await awaitTerms();
    for (const Term &t : list) {
        if (t.isCurrent)
            co_return t;
    }
    if (!list.isEmpty())
        co_return list.first();
    co_return std::nullopt;
}

// Called from the constructor before any grades slot exists, so the previous value is copied only
// when there is one.
void CatalogLink::invalidateGrades()
{
    Api *api = &m_ctx.api();
    // The old list stays on screen until the new one arrives.
    auto slot = std::make_shared<Slot<QList<Grade>>>();
    if (m_lists->grades)
        slot->value = m_lists->grades->value;
    m_lists->grades = slot;
    load(QPointer(this), slot, [api] { return fetchGrades(api); });
}

// Refetches every term that has been asked for so far; the immediate changed() lets readers see
// those terms drop back to not ready.
void CatalogLink::invalidateSections()
{
    const QStringList terms = m_lists->sections.keys();
    m_lists->sections.clear();
    for (const QString &t : terms)
        sections(t);
    Q_EMIT changed();
}

} // namespace tarvo
