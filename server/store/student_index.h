#pragma once

#include "store/store.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo::server {

// The students list answers every keystroke of the panel's search box with a page and a total.
// A substring search cannot use an SQL index, so each institution's students are kept in memory in
// list order (id, term, grade level, folded search text). A trigger-maintained version number per
// institution tells when the copy is stale; it is then rebuilt on the next request.
class StudentIndex
{
public:
    struct Page
    {
        qint64 total = 0;
        QList<qint64> ids; // in list order
    };

    // termId / gradeId: nullopt for "any"; foldedQuery: Turkish-folded search text, empty for none.
    Page find(Store &store, qint64 institutionId, std::optional<qint64> termId, std::optional<qint64> gradeId,
              const QString &foldedQuery, qint64 offset, int limit);

private:
    struct Entry
    {
        qint64 id;
        qint64 term;
        qint64 grade;
    };
    // All search texts in list order, in one UTF-8 buffer separated by '\n' (never part of a folded
    // text), so one search runs over the whole buffer instead of one call per student.
    struct Snapshot
    {
        qint64 version;
        std::vector<Entry> entries;
        std::string text;
        std::vector<size_t> starts; // where each entry's text begins
    };
    std::shared_ptr<const Snapshot> snapshot(Store &store, qint64 institutionId);

    std::mutex m_mutex;
    std::mutex m_buildMutex;
    std::unordered_map<qint64, std::shared_ptr<const Snapshot>> m_snapshots;
};

} // namespace tarvo::server
