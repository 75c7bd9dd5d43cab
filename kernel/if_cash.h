// Named-object caches: objects kept by key under a budget, most recently used
// first, trimmed after every addition. An entry goes only when the cache holds
// the last reference to its object, so nothing in use is taken away.
//
// Three caches share one set of operations and one algorithm and differ only
// in the key: a name (IKIfCash1), a 32-bit value (IKIfCash2), a GUID
// (IKIfCash3). Keys compare whole (every byte of the name or the GUID); the
// hash only picks the bucket. Every operation holds the cache's own recursive
// mutex, so a cache may be used from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/hash_string.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

// Decides which entries may go and hears of additions, uses and removals.
// The caches call it with their mutex held.
struct IKIfCashMonitor : IUnknown {
    virtual bool IsDroppable(IUnknown* object) = 0;
    virtual HRESULT OnRemove(IUnknown* object) = 0;
    virtual HRESULT OnUse(IUnknown* object) = 0;
    // Never called by the caches.
    virtual HRESULT OnUnused(IUnknown* object) = 0;
};

// An object is droppable when the cache holds its last reference. A null
// object (a cache may hold one) is droppable and is never called.
class KLibIfCashDefMonitor final : public KLibCounted<IKIfCashMonitor> {
public:
    bool IsDroppable(IUnknown* object) override;
    HRESULT OnRemove(IUnknown*) override { return S_OK; }
    HRESULT OnUse(IUnknown*) override { return S_OK; }
    HRESULT OnUnused(IUnknown*) override { return S_OK; }
};

// The figures of the last trim.
struct IfCashStats {
    std::uint32_t entriesSeen;
    std::uint32_t droppableKept;
    std::uint32_t sizeSeen;
    std::uint32_t droppableSizeKept;
};

// The operations of the three caches, with the key passed as Key.
template <class Key>
struct IKIfCashT : IUnknown {
    // Reset, then the limit takes the argument.
    virtual HRESULT Init(std::uint32_t limit) = 0;
    // Clear.
    virtual HRESULT Reset() = 0;
    // Stores the budget; the next Add or Trim applies it.
    virtual HRESULT SetLimit(std::uint32_t limit) = 0;
    // Empties the cache without telling the monitor; statistics and limit
    // become 0.
    virtual HRESULT Clear() = 0;
    // Replaces any entry of the key (its removal reported), makes the new one
    // the most recently used, then trims.
    virtual HRESULT Add(Key key, IUnknown* object, std::uint32_t size, std::uint32_t tag) = 0;
    // E_FAIL when absent (out untouched). Otherwise the entry becomes the most
    // recently used and, when its object is not null, out receives it with a
    // reference for the caller; 0.
    virtual HRESULT Find(Key key, IUnknown** out) = 0;
    virtual HRESULT Remove(Key key) = 0;
    // From the most recently used to the oldest, droppable entries are added
    // up; each one that takes the total past the limit goes.
    virtual HRESULT Trim() = 0;
    // Copies the last trim's figures and returns E_FAIL.
    virtual HRESULT GetStats(IfCashStats* stats) = 0;
    virtual bool Contains(Key key) = 0;
    virtual std::uint32_t GetLimit() = 0;
    // Null puts a new default monitor in place: a cache always has one.
    virtual HRESULT SetMonitor(IKIfCashMonitor* monitor) = 0;
    // Calls `visit` with each entry's object (null ones skipped), the most
    // recently used first, with the cache's mutex held: no entry can be
    // found, added or dropped meanwhile, so an object the cache alone holds
    // stays out of every other hand while it is visited. The order and the
    // entries stay as they are.
    virtual void VisitObjects(void (*visit)(IUnknown* object, void* context), void* context) = 0;
};

// Keyed by a name (null counts as the empty name).
struct IKIfCash1 : IKIfCashT<const char*> {};
// Keyed by a 32-bit value.
struct IKIfCash2 : IKIfCashT<std::uint32_t> {};
// Keyed by a GUID. A null GUID pointer names no entry: it is never added,
// found or removed.
struct IKIfCash3 : IKIfCashT<const GUID*> {};

// How each cache turns its key argument into a stored key.
struct IfCashNameKey {
    using Arg = const char*;
    using Stored = hash_string;
    using Hash = hash_string_hasher;
    using Equal = hash_string_equal;
    static bool IsValid(Arg) { return true; }
    static hash_string_ref Lookup(Arg key);
    static Stored Store(Arg key);
};

struct IfCashValueKey {
    using Arg = std::uint32_t;
    using Stored = std::uint32_t;
    using Hash = std::hash<std::uint32_t>;
    using Equal = std::equal_to<std::uint32_t>;
    static bool IsValid(Arg) { return true; }
    static Stored Lookup(Arg key) { return key; }
    static Stored Store(Arg key) { return key; }
};

struct IfCashGuidKey {
    using Arg = const GUID*;
    using Stored = GUID;
    // The interface manager's GUID hash picks the bucket.
    struct Hash {
        std::size_t operator()(const GUID& guid) const;
    };
    using Equal = std::equal_to<GUID>;
    static bool IsValid(Arg key) { return key != nullptr; }
    static const GUID& Lookup(Arg key) { return *key; }
    static Stored Store(Arg key) { return *key; }
};

// The one cache algorithm; the three classes below only choose the key.
template <class Interface, class KeyTraits>
class KLibIfCashT : public KLibCounted<Interface> {
public:
    using Key = typename KeyTraits::Arg;

    KLibIfCashT();
    ~KLibIfCashT() override;

    HRESULT Init(std::uint32_t limit) override;
    HRESULT Reset() override;
    HRESULT SetLimit(std::uint32_t limit) override;
    HRESULT Clear() override;
    HRESULT Add(Key key, IUnknown* object, std::uint32_t size, std::uint32_t tag) override;
    HRESULT Find(Key key, IUnknown** out) override;
    HRESULT Remove(Key key) override;
    HRESULT Trim() override;
    HRESULT GetStats(IfCashStats* stats) override;
    bool Contains(Key key) override;
    std::uint32_t GetLimit() override;
    HRESULT SetMonitor(IKIfCashMonitor* monitor) override;
    void VisitObjects(void (*visit)(IUnknown* object, void* context), void* context) override;

private:
    using StoredKey = typename KeyTraits::Stored;
    struct Record {
        StoredKey key;
        ref_ptr<IUnknown> object;  // the cache's own reference
        std::uint32_t size;
        std::uint32_t tag;
    };
    // Front: the most recently used record; back: the oldest.
    using Recency = std::list<Record>;
    using Table = std::unordered_map<StoredKey, typename Recency::iterator, typename KeyTraits::Hash,
                                     typename KeyTraits::Equal>;
    // Objects of dropped entries, released once the lock is let go, so that an
    // object's destructor never runs in the middle of a table change.
    using Doomed = std::vector<ref_ptr<IUnknown>>;

    // All four need the mutex held.
    void RemoveLocked(typename Table::iterator position, Doomed& doomed);
    void TrimLocked(Doomed& doomed);
    // The statistics of a trim that walked every entry and dropped none.
    void CountKeptLocked();
    void UseMonitor(IKIfCashMonitor* monitor);

    std::recursive_mutex m_mutex;
    IfCashStats m_stats{};
    // The sizes of all entries together. While it is within the limit no
    // trim can drop anything, so a trim skips its walk and the statistics of
    // that walk are counted when they are asked for.
    std::uint64_t m_totalSize = 0;
    bool m_statsOwed = false;
    Recency m_recency;
    std::uint32_t m_limit = 0;
    Table m_table;
    ref_ptr<IKIfCashMonitor> m_monitor;
};

// Pictures and archives by name.
class KLibIfCash final : public KLibIfCashT<IKIfCash1, IfCashNameKey> {};
// Fonts by a 32-bit key.
class KLibIfCash2 final : public KLibIfCashT<IKIfCash2, IfCashValueKey> {};
// Objects by GUID.
class KLibIfCash3 final : public KLibIfCashT<IKIfCash3, IfCashGuidKey> {};
