/*
 * Builds the institution's reference lists as async values. Each list is a FetchedValue whose
 * fetch coroutine GETs one path and turns every object of the body into an item. The current term
 * is not fetched; it mirrors the terms' state through a connection to their changed signal.
 * Section lists are made on first request, one per term id key. When the institution changes,
 * every started value is reset, and only watched ones fetch again at once.
 */
#include "core/catalog.h"

#include "core/api.h"
#include "core/json.h"
#include "core/session.h"


namespace tarvo {

Grade Grade::fromJson(const QJsonObject &obj)
{
    return {s(obj, QStringLiteral("id")), s(obj, QStringLiteral("name")), i(obj, QStringLiteral("studentCount"))};
}

Term Term::fromJson(const QJsonObject &obj)
{
    return {s(obj, QStringLiteral("id")), s(obj, QStringLiteral("name")), b(obj, QStringLiteral("isCurrent"))};
}

Option Option::fromJson(const QJsonObject &obj)
{
    return {s(obj, QStringLiteral("id")), s(obj, QStringLiteral("name")), sn(obj, QStringLiteral("code"))};
}

// The first term marked current wins: [A, B*, C*] gives B, [A, B] gives A, and an empty list gives
// none.
std::optional<Term> currentTermOf(const QList<Term> &terms)
{
    for (const Term &term : terms)
        if (term.isCurrent)
            return term;
    if (terms.isEmpty())
        return std::nullopt;
    return terms.first();
}

// Rethrows the stored exception to read its message. A failure that is not a std::exception gives
// empty text.
QString AsyncValueBase::errorText() const
{
    if (!m_error)
        return {};
    try {
        std::rethrow_exception(m_error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

int AsyncValueBase::watchers() const
{
    // Counts every connection to changed, including CurrentTerm's own connection to the terms.
    return receivers(SIGNAL(changed()));
}

namespace {

template <typename T>
QCoro::Task<QList<T>> fetchList(Api &api, QString path)
{
    const QJsonValue body = co_await api.get(path);
    QList<T> out;
    for (const QJsonObject &obj : asJsonList(body))
        out.append(T::fromJson(obj));
    co_return out;
}

} // namespace

// Follows the terms: pending and failed with them, finished with the chosen term.
class Catalogs::CurrentTerm final : public AsyncValue<std::optional<Term>> {
public:
    explicit CurrentTerm(FetchedValue<QList<Term>> &terms) : m_terms(terms)
    {
        // This value has no fetch of its own, so ensure and invalidate act on the terms.
        connect(&terms, &AsyncValueBase::changed, this, [this] { follow(); });
    }
    void ensure() override { m_terms.ensure(); }
    void invalidate() override { m_terms.invalidate(); }

private:
    void follow()
    {
        switch (m_terms.state()) {
        case State::pending:
            // Skips a repeated pending notice when it is already pending with no value.
            if (m_state != State::pending || m_value)
                setPending();
            break;
        case State::failed:
            setError(m_terms.error());
            break;
        case State::finished: {
            auto term = currentTermOf(*m_terms.value());
            // Here m_value holds an optional term, so a finished "no current term" is compared
            // like any other result.
            if (m_state == State::finished && m_value && *m_value == term)
                return; // notify only on a real change
            setValue(std::move(term));
            break;
        }
        }
    }

    FetchedValue<QList<Term>> &m_terms;
};

Catalogs::Catalogs(Api &api, InstitutionIdValue &institutionId, QObject *parent) : QObject(parent), m_api(api)
{
    Api *a = &api;
    m_grades = std::make_unique<FetchedValue<QList<Grade>>>([a] { return fetchList<Grade>(*a, QStringLiteral("/grades")); });
    m_terms = std::make_unique<FetchedValue<QList<Term>>>([a] { return fetchList<Term>(*a, QStringLiteral("/terms")); });
    // Made after m_terms, because it holds a reference to it.
    m_currentTerm = std::make_unique<CurrentTerm>(*m_terms);
    m_examTypes = std::make_unique<FetchedValue<QList<Option>>>(
        [a] { return fetchList<Option>(*a, QStringLiteral("/exam-types")); });
    m_publishers = std::make_unique<FetchedValue<QList<Option>>>(
        [a] { return fetchList<Option>(*a, QStringLiteral("/publishers")); });
    connect(&institutionId, &InstitutionIdValue::changed, this,
            [this](const std::optional<QString> &id) { institutionChanged(id.has_value()); });
}

Catalogs::~Catalogs() = default;

AsyncValue<QList<QJsonObject>> &Catalogs::sectionsProvider(const std::optional<QString> &termId)
{
    auto it = m_sections.find(termId);
    if (it == m_sections.end()) {
        Api *a = &m_api;
        auto fetch = [a, termId]() -> QCoro::Task<QList<QJsonObject>> {
            Query query;
            // termId is copied into the lambda, so each fetch uses its own key. nullopt and "" are
            // separate map entries.
            if (termId)
                query.insert(QStringLiteral("termId"), *termId); // an empty id is left out by the Api
            const QJsonValue body = co_await a->get(QStringLiteral("/sections"), query);
            co_return asJsonList(body);
        };
        it = m_sections.emplace(termId, std::make_unique<FetchedValue<QList<QJsonObject>>>(fetch)).first;
    }
    return *it->second;
}

void Catalogs::invalidateSections()
{
    for (auto &[termId, value] : m_sections)
        value->reset(value->watchers() > 0);
}

// Watched lists are fetched again at once for the new institution, the others on their next read;
// without an institution (signed out) nothing is fetched.
void Catalogs::institutionChanged(bool hasInstitution)
{
    // Signed out, nothing is fetched now. Every started value goes back to pending and fetches on
    // its next ensure.
    auto reset = [hasInstitution](auto &value, bool watched) { value.reset(hasInstitution && watched); };
    for (auto &[termId, value] : m_sections)
        reset(*value, value->watchers() > 0);
    reset(*m_grades, m_grades->watchers() > 0);
    // The current term follows the terms through one connection of its own.
    reset(*m_terms, m_terms->watchers() > 1 || m_currentTerm->watchers() > 0);
    reset(*m_examTypes, m_examTypes->watchers() > 0);
    reset(*m_publishers, m_publishers->watchers() > 0);
}

} // namespace tarvo
