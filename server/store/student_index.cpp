/*
 * Answers paged, filtered substring searches over one institution's students from an in-memory
 * snapshot instead of SQL. snapshot() reads the trigger-maintained version and reuses the cached
 * snapshot when it matches, otherwise rebuilds it under a build mutex. find() takes that snapshot
 * and either walks every entry or scans the joined text buffer with memmem, mapping each hit to
 * its entry by binary search over the start offsets. Snapshots are const and shared, so a request
 * keeps using its copy while another thread replaces the map slot.
 */
#include "store/student_index.h"

#include <algorithm>
#include <cstring>

namespace tarvo::server {

std::shared_ptr<const StudentIndex::Snapshot> StudentIndex::snapshot(Store &store, qint64 institutionId)
{
    // Read the version first: rows loaded after it are at least that new, so a stale label only
    // causes one extra rebuild, never a stale answer.
    QSqlQuery v = store.exec(QStringLiteral("SELECT version FROM student_versions WHERE institution_id = ?"),
                             {institutionId});
    // No row means no student change was ever recorded for the institution, treated as version 0.
    const qint64 version = v.next() ? v.value(0).toLongLong() : 0;
    // Releases the statement before the longer rebuild query runs on the same connection.
    v.finish();
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_snapshots.find(institutionId);
        // Fast path: the cached copy matches the current version.
        if (it != m_snapshots.end() && it->second->version == version)
            return it->second;
    }
    // One rebuild at a time: requests arriving meanwhile wait for it instead of repeating it.
    std::lock_guard build(m_buildMutex);
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_snapshots.find(institutionId);
        // Checked again after taking the build mutex, because another request may have finished
        // the same rebuild while this one waited.
        if (it != m_snapshots.end() && it->second->version == version)
            return it->second;
    }
    auto fresh = std::make_shared<Snapshot>();
    fresh->version = version;
    QSqlQuery q = store.exec(QStringLiteral("SELECT id, term_id, grade_level_id, search_key FROM students "
                                            "WHERE institution_id = ? ORDER BY sort_key, id"),
                             {institutionId});
    while (q.next()) {
        fresh->entries.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong()});
        // Each offset is taken before appending; for texts "ali" and "can" the buffer is
        // "ali\ncan\n" and starts is {0, 4}.
        fresh->starts.push_back(fresh->text.size());
        fresh->text += q.value(3).toString().toStdString();
        fresh->text += '\n';
    }
    std::lock_guard lock(m_mutex);
    auto &slot = m_snapshots[institutionId];
    // A stored snapshot with a higher version is not replaced by this one.
    if (!slot || slot->version <= version)
        slot = fresh;
    // The caller gets the fresh copy even when the slot kept a newer one.
    return fresh;
}

StudentIndex::Page StudentIndex::find(Store &store, qint64 institutionId, std::optional<qint64> termId,
                                      std::optional<qint64> gradeId, const QString &foldedQuery, qint64 offset,
                                      int limit)
{
    const auto snap = snapshot(store, institutionId);
    const std::string needle = foldedQuery.toStdString();
    Page page;
    auto take = [&](size_t index) {
        const Entry &e = snap->entries[index];
        if ((termId && e.term != *termId) || (gradeId && e.grade != *gradeId))
            return;
        // Every matching entry counts toward total, but ids are kept only from the offset-th match
        // on, up to limit; with offset 20 and limit 10, matches 0 to 19 are skipped, 20 to 29
        // kept, and counting continues to the end.
        if (page.total >= offset && page.ids.size() < limit)
            page.ids << e.id;
        ++page.total;
    };
    // With no query text every entry is a candidate, taken in list order.
    if (needle.empty()) {
        for (size_t k = 0; k < snap->entries.size(); ++k)
            take(k);
        return page;
    }
    const char *begin = snap->text.data();
    const char *end = begin + snap->text.size();
    const char *from = begin;
    while (from < end) {
        const void *hit = memmem(from, size_t(end - from), needle.data(), needle.size());
        if (!hit)
            break;
        const size_t at = size_t(static_cast<const char *>(hit) - begin);
        // upper_bound gives the first start after the hit, and one before it is the entry
        // containing the hit; with starts {0, 4} and a hit at 5 this yields entry 1.
        const size_t index = size_t(std::upper_bound(snap->starts.begin(), snap->starts.end(), at) - snap->starts.begin()) - 1;
        take(index);
        // Continue with the next student: one match per student is enough.
        from = index + 1 < snap->starts.size() ? begin + snap->starts[index + 1] : end;
    }
    return page;
}

} // namespace tarvo::server
