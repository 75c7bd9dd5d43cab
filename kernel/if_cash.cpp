/*
 * Keeps objects in a list ordered by use, with a hash table from key to list position, and drops
 * droppable ones, newest kept first, when the total size passes the limit. Add and Remove change
 * both structures under one recursive mutex, so an entry and its record come and go together. Add
 * ends in TrimLocked, which asks the monitor what may go. RemoveLocked moves dropped objects into
 * a caller's local list that outlives the lock.
 */
#include "kernel/if_cash.h"

#include <utility>

#include "kernel/guid.h"

bool KLibIfCashDefMonitor::IsDroppable(IUnknown* object) {
    if (!object) return true;
    object->AddRef();
    // Release returns the count left after undoing the AddRef. An object held only by the cache
    // goes 1, 2, 1 and is droppable; one with another user goes 2, 3, 2 and stays.
    return object->Release() == 1;
}

// The result borrows the caller's characters, so it serves only for the immediate search; Store
// makes the copy that the record keeps.
hash_string_ref IfCashNameKey::Lookup(Arg key) { return hash_string_ref(key ? key : ""); }

hash_string IfCashNameKey::Store(Arg key) { return hash_string(key ? key : ""); }

std::size_t IfCashGuidKey::Hash::operator()(const GUID& guid) const { return GuidHash(guid); }

template <class Interface, class KeyTraits>
KLibIfCashT<Interface, KeyTraits>::KLibIfCashT() {
    UseMonitor(nullptr);
}

template <class Interface, class KeyTraits>
KLibIfCashT<Interface, KeyTraits>::~KLibIfCashT() {
    Clear();
}

template <class Interface, class KeyTraits>
void KLibIfCashT<Interface, KeyTraits>::UseMonitor(IKIfCashMonitor* monitor) {
    if (monitor) {
        m_monitor.ResetCom(monitor);
    } else {
        m_monitor.ResetCom(new KLibIfCashDefMonitor);
    }
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::Init(std::uint32_t limit) {
    std::lock_guard lock(m_mutex);
    // Clear sets the limit to 0, so the new limit must be stored after this call. Reset locks the
    // mutex again, which works because it is recursive.
    Reset();
    m_limit = limit;
    return S_OK;
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::Reset() {
    std::lock_guard lock(m_mutex);
    return Clear();
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::SetLimit(std::uint32_t limit) {
    std::lock_guard lock(m_mutex);
    m_limit = limit;
    return S_OK;
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::Clear() {
    Table table;
    Recency recency;
    {
        std::lock_guard lock(m_mutex);
        table.swap(m_table);
        recency.swap(m_recency);
        m_stats = IfCashStats{};
        m_statsOwed = false;
        m_totalSize = 0;
        m_limit = 0;
    }
    // The objects are released here, after the lock (unless an outer call of
    // this thread still holds it).
    return S_OK;
}

template <class Interface, class KeyTraits>
void KLibIfCashT<Interface, KeyTraits>::RemoveLocked(typename Table::iterator position, Doomed& doomed) {
    // Taken before the table entry is erased, as position is unusable afterwards. The record goes
    // last because its object and size are still read.
    const typename Recency::iterator record = position->second;
    m_monitor->OnRemove(record->object.Get());
    m_totalSize -= record->size;
    doomed.push_back(std::move(record->object));
    m_table.erase(position);
    m_recency.erase(record);
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::Add(Key key, IUnknown* object, std::uint32_t size, std::uint32_t tag) {
    if (!KeyTraits::IsValid(key)) return S_OK;
    Doomed doomed;
    {
        std::lock_guard lock(m_mutex);
        // Replacing and inserting happen under one lock, so another thread
        // cannot slip an entry of the same key in between.
        const auto present = m_table.find(KeyTraits::Lookup(key));
        // When the same object is added again under its key, doomed holds the old reference until
        // after the trim. The object survives the replacement, and the default monitor counts at
        // least two references and keeps it this time.
        if (present != m_table.end()) RemoveLocked(present, doomed);

        Record record{KeyTraits::Store(key), {}, size, tag};
        record.object.ResetCom(object);
        m_recency.push_front(std::move(record));
        m_table.emplace(m_recency.front().key, m_recency.begin());
        m_totalSize += size;
        m_monitor->OnUse(object);

        TrimLocked(doomed);
    }
    return S_OK;
}

template <class Interface, class KeyTraits>
void KLibIfCashT<Interface, KeyTraits>::VisitObjects(void (*visit)(IUnknown* object, void* context), void* context) {
    // The visitor must not drop entries of this cache: the recursive mutex would let the same
    // thread in, and erasing the current record would break the loop.
    std::lock_guard lock(m_mutex);
    for (const Record& record : m_recency)
        if (record.object) visit(record.object.Get(), context);
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::Find(Key key, IUnknown** out) {
    if (!KeyTraits::IsValid(key)) return E_FAIL;
    std::lock_guard lock(m_mutex);
    const auto found = m_table.find(KeyTraits::Lookup(key));
    if (found == m_table.end()) return E_FAIL;
    // The record becomes the most recently used; list iterators stay valid.
    m_recency.splice(m_recency.begin(), m_recency, found->second);
    IUnknown* object = found->second->object.Get();
    m_monitor->OnUse(object);
    if (object && out) {
        object->AddRef();
        *out = object;
    }
    return S_OK;
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::Remove(Key key) {
    if (!KeyTraits::IsValid(key)) return S_OK;
    Doomed doomed;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_table.find(KeyTraits::Lookup(key));
        if (found != m_table.end()) RemoveLocked(found, doomed);
    }
    return S_OK;
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::Trim() {
    Doomed doomed;
    {
        std::lock_guard lock(m_mutex);
        TrimLocked(doomed);
    }
    return S_OK;
}

template <class Interface, class KeyTraits>
void KLibIfCashT<Interface, KeyTraits>::TrimLocked(Doomed& doomed) {
    m_stats = IfCashStats{};
    m_statsOwed = m_totalSize <= m_limit;
    if (m_statsOwed) return;
    // Wide enough that large sizes cannot wrap around and slip under the limit.
    std::uint64_t runningTotal = 0;
    // With a limit of 100 and droppable sizes 60, 30, 20 and 5, newest first, the total runs 60,
    // 90, 110, 115: the first two stay and the last two go. Entries in use are not added to it, so
    // they can leave the cache above its limit.
    for (auto record = m_recency.begin(); record != m_recency.end();) {
        // Fetched first, because RemoveLocked may erase the current record.
        const auto older = std::next(record);
        ++m_stats.entriesSeen;
        m_stats.sizeSeen += record->size;
        if (m_monitor->IsDroppable(record->object.Get())) {
            runningTotal += record->size;
            // Once the limit is passed, every older droppable entry goes too,
            // even one that would still fit.
            if (runningTotal > m_limit) {
                RemoveLocked(m_table.find(record->key), doomed);
            } else {
                ++m_stats.droppableKept;
                m_stats.droppableSizeKept += record->size;
            }
        }
        record = older;
    }
}

// Supplies the figures TrimLocked skipped; within the limit every droppable entry stays, so no
// running total is needed.
template <class Interface, class KeyTraits>
void KLibIfCashT<Interface, KeyTraits>::CountKeptLocked() {
    m_stats = IfCashStats{};
    for (const Record& record : m_recency) {
        ++m_stats.entriesSeen;
        m_stats.sizeSeen += record.size;
        if (m_monitor->IsDroppable(record.object.Get())) {
            ++m_stats.droppableKept;
            m_stats.droppableSizeKept += record.size;
        }
    }
    m_statsOwed = false;
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::GetStats(IfCashStats* stats) {
    std::lock_guard lock(m_mutex);
    if (m_statsOwed) CountKeptLocked();
    if (stats) *stats = m_stats;
    return E_FAIL;
}

// Unlike Find, this neither changes the order of use nor tells the monitor.
template <class Interface, class KeyTraits>
bool KLibIfCashT<Interface, KeyTraits>::Contains(Key key) {
    if (!KeyTraits::IsValid(key)) return false;
    std::lock_guard lock(m_mutex);
    return m_table.find(KeyTraits::Lookup(key)) != m_table.end();
}

template <class Interface, class KeyTraits>
std::uint32_t KLibIfCashT<Interface, KeyTraits>::GetLimit() {
    std::lock_guard lock(m_mutex);
    return m_limit;
}

template <class Interface, class KeyTraits>
HRESULT KLibIfCashT<Interface, KeyTraits>::SetMonitor(IKIfCashMonitor* monitor) {
    ref_ptr<IKIfCashMonitor> previous;
    {
        std::lock_guard lock(m_mutex);
        // Keeps the old monitor alive past the inner block, so its release here comes after the
        // unlock.
        previous = m_monitor;
        UseMonitor(monitor);
    }
    return S_OK;
}

// The template bodies are in this source, so each key type in use is instantiated here; another
// one needs its own line to link.
template class KLibIfCashT<IKIfCash1, IfCashNameKey>;
template class KLibIfCashT<IKIfCash2, IfCashValueKey>;
template class KLibIfCashT<IKIfCash3, IfCashGuidKey>;
