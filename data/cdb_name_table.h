// A settings-tree node's table of named children or values: hashed lookups by
// name, iteration in the order the names were first inserted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/hash_string.h"

// A counted reference: AddRef on taking an object, Release on letting go.
template <class T>
class CDBRef {
public:
    CDBRef() = default;
    explicit CDBRef(T* object) : m_object(object) {
        if (m_object) m_object->AddRef();
    }
    CDBRef(const CDBRef& other) : CDBRef(other.m_object) {}
    CDBRef(CDBRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    CDBRef& operator=(CDBRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~CDBRef() { Reset(); }

    void Reset() {
        if (T* object = std::exchange(m_object, nullptr)) object->Release();
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// Counts every change to the shape of any settings tree: a name added to or
// taken from a table, an object put in another's place, a table emptied or
// swapped. While it stands still, every path leads to the same node or value
// object as before (values may still change their contents), so a lookup may
// be answered from what the same path gave last time.
inline std::atomic<std::uint64_t> g_cdbShapeChanges{0};

inline std::uint64_t CDBShapeChanges() { return g_cdbShapeChanges.load(std::memory_order_relaxed); }

template <class T>
class CDBNameTable {
public:
    CDBNameTable() = default;
    CDBNameTable(const CDBNameTable&) = delete;
    CDBNameTable& operator=(const CDBNameTable&) = delete;
    ~CDBNameTable() { Clear(); }

    std::size_t Size() const { return m_map.size(); }

    T* Find(const hash_string_ref& key) const {
        const auto found = m_map.find(key);
        return found == m_map.end() ? nullptr : found->second.object.Get();
    }

    // Adds the object (with a reference) at the end of the order; false, and
    // nothing added, when the name is present.
    bool Insert(const hash_string_ref& key, T* object) {
        if (m_map.find(key) != m_map.end()) return false;
        Append(key, object);
        return true;
    }

    // Adds the object (with a reference) at the end of the order, for a name
    // the caller has just found absent.
    void InsertAbsent(const hash_string_ref& key, T* object) { Append(key, object); }

    // Stores the object under the name: in place of the object held there,
    // keeping its place in the order, or at the end.
    void Put(const hash_string_ref& key, T* object) {
        const auto found = m_map.find(key);
        if (found == m_map.end()) {
            Append(key, object);
        } else {
            NoteShapeChange();
            found->second.object = CDBRef<T>(object);
        }
    }

    // Takes the name out and hands its reference to the caller (empty when
    // the name is absent).
    CDBRef<T> Take(const hash_string_ref& key) {
        const auto found = m_map.find(key);
        if (found == m_map.end()) return {};
        NoteShapeChange();
        CDBRef<T> object = std::move(found->second.object);
        Unlink(&*found);
        m_map.erase(found);
        return object;
    }

    // Takes every reference out, in order, leaving the table empty.
    std::vector<CDBRef<T>> TakeAll() {
        std::vector<CDBRef<T>> objects;
        objects.reserve(m_map.size());
        for (Entry* entry = m_first; entry; entry = entry->second.next)
            objects.push_back(std::move(entry->second.object));
        Clear();
        return objects;
    }

    // References to every object, in order: a walk over them is not disturbed
    // by changes to the table.
    std::vector<CDBRef<T>> Snapshot() const {
        std::vector<CDBRef<T>> objects;
        objects.reserve(m_map.size());
        for (const Entry* entry = m_first; entry; entry = entry->second.next) objects.push_back(entry->second.object);
        return objects;
    }

    // f(const hash_string& name, T* object) for each entry in order; f must
    // not change the table.
    template <class F>
    void ForEach(F&& f) const {
        for (const Entry* entry = m_first; entry; entry = entry->second.next) f(entry->first, entry->second.object.Get());
    }

    void Clear() {
        NoteShapeChange();
        Map doomed;
        doomed.swap(m_map);
        m_first = m_last = nullptr;
        // The objects go here, with the table already consistent.
    }

    void Swap(CDBNameTable& other) noexcept {
        NoteShapeChange();
        m_map.swap(other.m_map);  // entries keep their addresses
        std::swap(m_first, other.m_first);
        std::swap(m_last, other.m_last);
    }

private:
    struct Slot;
    using Entry = std::pair<const hash_string, Slot>;
    struct Slot {
        CDBRef<T> object;
        Entry* previous = nullptr;
        Entry* next = nullptr;
    };
    using Map = std::unordered_map<hash_string, Slot, hash_string_hasher, hash_string_equal>;

    // A locked increment: trees of different threads share the count, and a
    // lost step could bring it back to a value a memo was taken at.
    static void NoteShapeChange() { g_cdbShapeChanges.fetch_add(1, std::memory_order_relaxed); }

    void Append(const hash_string_ref& key, T* object) {
        NoteShapeChange();
        Entry& entry = *m_map.emplace(hash_string(key.hash, key.text), Slot{CDBRef<T>(object)}).first;
        entry.second.previous = m_last;
        if (m_last) {
            m_last->second.next = &entry;
        } else {
            m_first = &entry;
        }
        m_last = &entry;
    }

    void Unlink(Entry* entry) {
        Slot& slot = entry->second;
        (slot.previous ? slot.previous->second.next : m_first) = slot.next;
        (slot.next ? slot.next->second.previous : m_last) = slot.previous;
    }

    Map m_map;
    Entry* m_first = nullptr;
    Entry* m_last = nullptr;
};
