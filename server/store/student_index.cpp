#include "store/student_index.h"

namespace tarvo::server {

std::shared_ptr<const StudentIndex::Snapshot> StudentIndex::snapshot(Store &store, qint64 institutionId)
{
    // Read the version first: rows loaded after it are at least that new, so a stale label only
    // causes one extra rebuild, never a stale answer.
    QSqlQuery v = store.exec(QStringLiteral("SELECT version FROM student_versions WHERE institution_id = ?"),
                             {institutionId});
    const qint64 version = v.next() ? v.value(0).toLongLong() : 0;
    v.finish();
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_snapshots.find(institutionId);
        if (it != m_snapshots.end() && it->second->version == version)
            return it->second;
    }
    auto fresh = std::make_shared<Snapshot>();
    fresh->version = version;
    QSqlQuery q = store.exec(QStringLiteral("SELECT id, term_id, grade_level_id, search_key FROM students "
                                            "WHERE institution_id = ? ORDER BY sort_key, id"),
                             {institutionId});
    while (q.next())
        fresh->entries.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                                  q.value(3).toString()});
    std::lock_guard lock(m_mutex);
    auto &slot = m_snapshots[institutionId];
    if (!slot || slot->version <= version)
        slot = fresh;
    return fresh;
}

StudentIndex::Page StudentIndex::find(Store &store, qint64 institutionId, std::optional<qint64> termId,
                                      std::optional<qint64> gradeId, const QString &foldedQuery, qint64 offset,
                                      int limit)
{
    const auto snap = snapshot(store, institutionId);
    Page page;
    for (const Entry &e : snap->entries) {
        if (termId && e.term != *termId)
            continue;
        if (gradeId && e.grade != *gradeId)
            continue;
        if (!foldedQuery.isEmpty() && !e.key.contains(foldedQuery))
            continue;
        if (page.total >= offset && page.ids.size() < limit)
            page.ids << e.id;
        ++page.total;
    }
    return page;
}

} // namespace tarvo::server
