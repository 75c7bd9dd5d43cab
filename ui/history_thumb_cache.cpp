/*
 * Keeps pictures by key and ages them in rounds. Insert and Use set an entry's used mark, and Trim
 * spends it, so an entry survives a trim only if it was touched since the previous one. Stamps
 * record insertion order and decide who goes when too many remain. The mutex is not recursive, so
 * a method holding it must not call another that locks.
 */
#include "ui/history_thumb_cache.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/startup_tables.h"

namespace {

void ClearAtTeardown() { AvgHistoryThumbCache::Instance().Clear(); }

}  // namespace

AvgHistoryThumbCache& AvgHistoryThumbCache::Instance() {
    // Never destroyed: the start-up set's teardown, which empties it, runs
    // after the function-local statics made later than the set are gone.
    static AvgHistoryThumbCache* const cache = [] {
        RegisterStartupTeardown(&ClearAtTeardown);
        return new AvgHistoryThumbCache();
    }();
    return *cache;
}

// Does not mark the entry, so a trim between Find and Use may drop it; callers must accept an
// empty picture from Use.
bool AvgHistoryThumbCache::Find(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.count(key) != 0;
}

ref_ptr<IKBg> AvgHistoryThumbCache::Use(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) return {};
    found->second.used = true;
    // A holder of the caller's own: the entry's may be replaced on a worker.
    ref_ptr<IKBg> picture;
    picture.ResetCom(found->second.picture.Get());
    return picture;
}

void AvgHistoryThumbCache::Insert(const std::string& key, IKBg* picture) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry& entry = m_entries[key];
    entry.stamp = m_nextStamp++;
    entry.used = true;
    entry.picture.ResetCom(picture);
}

void AvgHistoryThumbCache::Trim() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // An entry inserted and never used again passes the first trim, which clears its mark, and
        // goes at the second.
        if (it->second.used) {
            it->second.used = false;
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
    DropOldestBeyondLimit();
}

// Called by Trim with the lock already held. With 1003 entries, the three lowest stamps go.
void AvgHistoryThumbCache::DropOldestBeyondLimit() {
    if (m_entries.size() <= kMaxEntries) return;
    std::vector<std::pair<std::uint32_t, const std::string*>> byStamp;
    byStamp.reserve(m_entries.size());
    for (const auto& [key, entry] : m_entries) byStamp.emplace_back(entry.stamp, &key);
    const std::size_t excess = m_entries.size() - kMaxEntries;
    std::stable_sort(byStamp.begin(), byStamp.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The sorted pointers refer to keys inside the map's own nodes, so the keys are copied before
    // erasing destroys those nodes.
    std::vector<std::string> doomed;
    doomed.reserve(excess);
    for (std::size_t i = 0; i < excess; ++i) doomed.push_back(*byStamp[i].second);
    for (const std::string& key : doomed) m_entries.erase(key);
}

void AvgHistoryThumbCache::Clear() {
    // The pictures are released outside the lock.
    std::unordered_map<std::string, Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_entries);
    }
}

std::size_t AvgHistoryThumbCache::Size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

bool AvgHistoryThumbCache::IsUsed(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(key);
    // Reads the mark without setting it, so asking does not carry an entry over the next trim.
    return found != m_entries.end() && found->second.used;
}
