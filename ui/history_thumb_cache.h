// The process-wide cache of the history screen's page thumbnails, keyed by
// the page's place in the scenario ("label.line"), so that a page's capture
// is decoded once. List-item workers insert and the main thread looks up
// and trims, so every operation takes the cache's own lock. It is emptied
// when a game ends and when the application ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "image/bg.h"
#include "kernel/ref_ptr.h"

class AvgHistoryThumbCache {
public:
    // The most entries a trim keeps.
    static constexpr std::size_t kMaxEntries = 1000;

    // The process's cache, made on first use; its entries are dropped at the
    // start-up set's teardown.
    static AvgHistoryThumbCache& Instance();

    AvgHistoryThumbCache() = default;
    AvgHistoryThumbCache(const AvgHistoryThumbCache&) = delete;
    AvgHistoryThumbCache& operator=(const AvgHistoryThumbCache&) = delete;

    bool Find(const std::string& key);
    // The entry's picture (empty when absent), marking the entry used.
    ref_ptr<IKBg> Use(const std::string& key);
    // The entry (made when absent) takes the picture, the next stamp and the
    // used mark.
    void Insert(const std::string& key, IKBg* picture);
    // Drops the entries not used since the last trim and clears the used
    // marks of the others; then drops the oldest insertions beyond
    // kMaxEntries.
    void Trim();
    void Clear();
    std::size_t Size();
    // Whether the entry carries the used mark; false when absent.
    bool IsUsed(const std::string& key);

private:
    struct Entry {
        std::uint32_t stamp = 0;
        bool used = false;
        ref_ptr<IKBg> picture;
    };
    void DropOldestBeyondLimit();

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::uint32_t m_nextStamp = 0;
};
