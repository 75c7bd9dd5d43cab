#include "data/cdb_node.h"

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include "data/cdb_path.h"
#include "kernel/string_util.h"
#include "platform/system/debug_output.h"

class CDBNodeCursor {
public:
    explicit CDBNodeCursor(std::vector<CDBRef<KLibCDBNode>> nodes) : nodes(std::move(nodes)) {}
    std::vector<CDBRef<KLibCDBNode>> nodes;
    std::size_t next = 0;
};

class CDBDataCursor {
public:
    explicit CDBDataCursor(std::vector<CDBRef<IKCDBData>> values) : values(std::move(values)) {}
    std::vector<CDBRef<IKCDBData>> values;
    std::size_t next = 0;
};

namespace {

// Releasing a node releases its children from inside its destructor. Past
// this depth the children are handed to the outermost release instead, so a
// tree of any depth (a loaded image can make a very deep one) goes without
// exhausting the stack.
constexpr int kMaxNestedReleases = 128;
thread_local int t_releaseDepth = 0;
thread_local std::vector<CDBRef<KLibCDBNode>> t_deferredReleases;

// The text of a string object: up to its first zero byte.
std::string_view TextOf(const std::string& text) { return std::string_view(text.c_str()); }

std::string_view TextOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// What a path gave last time, per thread: the settings read every frame (the
// same few paths from the same nodes) are answered without walking the
// names again while no tree changed shape. Only results that were found are
// kept, and only for plain single-byte paths, whose walk reports nothing.
constexpr std::size_t kMemoLongestPath = 96;

// Nothing in it needs destroying: a thread's memos are gone before the
// program's static objects, and a static object's destructor that reads
// settings (a player saving its global data at exit) still writes a memo.
struct LookupMemo {
    const void* from = nullptr;
    std::uint32_t kind = 0;
    std::uint32_t length = 0;
    std::uint64_t shape = 0;
    std::uint64_t lastUse = 0;
    void* result = nullptr;
    char path[kMemoLongestPath] = {};
};
static_assert(std::is_trivially_destructible_v<LookupMemo>);

// Kinds beside the value type codes of GetOrCreate.
constexpr std::uint32_t kMemoAnyValue = 0x10000;
constexpr std::uint32_t kMemoNode = 0x20000;
constexpr std::size_t kMemoSlots = 256;

// Each lookup may sit in either of two slots picked by different bits of its
// hash, and a new one replaces the one of the pair used longer ago. With a
// single slot, two of the few dozen paths read every frame that shared it
// would put each other out on every frame and walk their names each time.
struct MemoTable {
    std::array<LookupMemo, kMemoSlots> slots;
    std::uint64_t uses = 0;
};
thread_local MemoTable t_memos;

struct MemoPair {
    LookupMemo* first;
    LookupMemo* second;
};

bool Memoizable(std::string_view path) {
    if (path.empty() || path.size() > kMemoLongestPath) return false;
    for (const char c : path)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

MemoPair MemoSlots(const void* from, std::string_view path, std::uint32_t kind) {
    std::size_t hash = std::hash<std::string_view>{}(path);
    hash ^= (reinterpret_cast<std::uintptr_t>(from) >> 4) * 0x9E3779B97F4A7C15ull + kind;
    const std::size_t first = (hash ^ (hash >> 17)) % kMemoSlots;
    const std::uint64_t wide = hash;  // the upper bits, on any width of size_t
    std::size_t second = static_cast<std::size_t>((wide >> 32 ^ wide >> 45) % kMemoSlots);
    if (second == first) second = (first + 1) % kMemoSlots;
    return {&t_memos.slots[first], &t_memos.slots[second]};
}

bool MemoHolds(const LookupMemo& memo, const void* from, std::string_view path, std::uint32_t kind) {
    return memo.from == from && memo.kind == kind && std::string_view(memo.path, memo.length) == path;
}

void* Recall(const void* from, std::string_view path, std::uint32_t kind) {
    if (!Memoizable(path)) return nullptr;
    const MemoPair pair = MemoSlots(from, path, kind);
    for (LookupMemo* memo : {pair.first, pair.second}) {
        if (!MemoHolds(*memo, from, path, kind)) continue;
        if (memo->shape != CDBShapeChanges()) return nullptr;
        memo->lastUse = ++t_memos.uses;
        return memo->result;
    }
    return nullptr;
}

// The slot of the pair that already holds the lookup, else the one whose
// lookup was used longer ago (one never used counts as oldest).
LookupMemo& SlotToRemember(const MemoPair& pair, const void* from, std::string_view path, std::uint32_t kind) {
    if (MemoHolds(*pair.first, from, path, kind)) return *pair.first;
    if (MemoHolds(*pair.second, from, path, kind)) return *pair.second;
    return pair.second->lastUse < pair.first->lastUse ? *pair.second : *pair.first;
}

void Remember(const void* from, std::string_view path, std::uint32_t kind, void* result) {
    if (!result || !Memoizable(path)) return;
    LookupMemo& memo = SlotToRemember(MemoSlots(from, path, kind), from, path, kind);
    memo.from = from;
    memo.kind = kind;
    memo.shape = CDBShapeChanges();
    std::memcpy(memo.path, path.data(), path.size());
    memo.length = static_cast<std::uint32_t>(path.size());
    memo.result = result;
    memo.lastUse = ++t_memos.uses;
}

void TracePath(const char* message, std::string_view path) {
    std::string text(message);
    text.append(path);
    platform::WriteDebugOutput(text);
}

}  // namespace

KLibCDBNode::~KLibCDBNode() {
    m_values.Clear();
    std::vector<CDBRef<KLibCDBNode>> children = m_children.TakeAll();
    // A child someone else still holds must not reach this node any more.
    for (auto& child : children) child->m_parent = nullptr;
    ReleaseChildren(std::move(children));
}

void KLibCDBNode::ReleaseChildren(std::vector<CDBRef<KLibCDBNode>> children) {
    if (t_releaseDepth >= kMaxNestedReleases) {
        for (auto& child : children) t_deferredReleases.push_back(std::move(child));
        return;
    }
    ++t_releaseDepth;
    children.clear();
    if (t_releaseDepth == 1) {
        while (!t_deferredReleases.empty()) {
            CDBRef<KLibCDBNode> next = std::move(t_deferredReleases.back());
            t_deferredReleases.pop_back();
            next.Reset();
        }
    }
    --t_releaseDepth;
}

KLibCDBNode* KLibCDBNode::Root() {
    KLibCDBNode* node = this;
    while (node->m_parent) node = node->m_parent;
    return node;
}

KLibCDBNode* KLibCDBNode::AddChild(const hash_string_ref& name) {
    auto* child = new KLibCDBNode(name);
    child->m_parent = this;
    m_children.InsertAbsent(name, child);
    return child;
}

KLibCDBNode* KLibCDBNode::ChildForName(const hash_string_ref& name) {
    KLibCDBNode* child = m_children.Find(name);
    return child ? child : AddChild(name);
}

KLibCDBNode::Walk KLibCDBNode::WalkPath(std::string_view path, bool create) {
    KLibCDBNode* current = this;
    bool endedOnName = false;
    CDBPathReader reader(path);
    CDBPathPiece piece;
    while (reader.Next(piece)) {
        if (reader.EndsInsideCharacter() && !piece.separated) {
            TracePath("パス名に異常 ", path);
            TracePath("パス名が異常", path);
            return {nullptr, WalkStatus::Malformed, false};
        }
        if (piece.separated && piece.name.empty()) {
            current = current->Root();
            endedOnName = false;
            continue;
        }
        const hash_string_ref name(piece.name);
        KLibCDBNode* next = current->m_children.Find(name);
        if (!next) {
            if (!create) return {nullptr, WalkStatus::Missing, false};
            next = current->AddChild(name);
        }
        current = next;
        endedOnName = true;
    }
    return {current, WalkStatus::Reached, endedOnName};
}

KLibCDBNode* KLibCDBNode::WalkToValue(std::string_view path, bool create, std::string_view& name) {
    KLibCDBNode* current = this;
    name = {};
    CDBPathReader reader(path);
    CDBPathPiece piece;
    while (reader.Next(piece)) {
        if (!piece.separated) {
            // The last name; a lone lead byte at its end stays part of it.
            if (reader.EndsInsideCharacter()) TracePath("パス名に異常 ", path);
            name = piece.name;
            break;
        }
        if (piece.name.empty()) {
            current = current->Root();
            continue;
        }
        const hash_string_ref nodeName(piece.name);
        KLibCDBNode* next = current->m_children.Find(nodeName);
        if (!next) {
            if (!create) return nullptr;
            next = current->AddChild(nodeName);
        }
        current = next;
    }
    return current;
}

IKCDBNode* KLibCDBNode::FindNode(const char* path) { return FindOrCreateNode(TextOf(path), false); }

IKCDBNode* KLibCDBNode::GetOrCreateNode(const char* path) { return FindOrCreateNode(TextOf(path), true); }

KLibCDBNode* KLibCDBNode::FindOrCreateNode(std::string_view path, bool create) {
    // A node found is the node the same path creates: both share one memo.
    if (void* memo = Recall(this, path, kMemoNode)) return static_cast<KLibCDBNode*>(memo);
    KLibCDBNode* node = WalkPath(path, create).node;
    Remember(this, path, kMemoNode, node);
    return node;
}

IKCDBNode* KLibCDBNode::GetRoot() { return Root(); }

HRESULT KLibCDBNode::RemoveNode(const char* path) {
    const Walk walk = WalkPath(TextOf(path), false);
    if (walk.status == WalkStatus::Missing) return E_FAIL;
    if (walk.status == WalkStatus::Malformed || !walk.endedOnName) return S_OK;
    // The node was reached through its parent's table, so it has a parent.
    // This node itself may go with the removal: nothing here is touched after.
    KLibCDBNode* parent = walk.node->m_parent;
    CDBRef<KLibCDBNode> removed = parent->m_children.Take(hash_string_ref(walk.node->m_name));
    removed->m_parent = nullptr;
    return S_OK;
}

IKCDBData* KLibCDBNode::GetData(const char* path) {
    const std::string_view text = TextOf(path);
    if (void* memo = Recall(this, text, kMemoAnyValue)) return static_cast<IKCDBData*>(memo);
    std::string_view name;
    KLibCDBNode* node = WalkToValue(text, false, name);
    IKCDBData* value = node ? node->m_values.Find(hash_string_ref(name)) : nullptr;
    Remember(this, text, kMemoAnyValue, value);
    return value;
}

HRESULT KLibCDBNode::RemoveData(const char* path) {
    std::string_view name;
    KLibCDBNode* node = WalkToValue(TextOf(path), false, name);
    if (node) node->m_values.Take(hash_string_ref(name));
    return S_OK;
}

template <class Value>
typename Value::InterfaceType* KLibCDBNode::PlaceValue(const hash_string_ref& name) {
    using Interface = typename Value::InterfaceType;
    IKCDBData* present = m_values.Find(name);
    if (present && present->GetType() == Value::kType) return static_cast<Interface*>(present);
    auto* value = new Value;
    value->AssignName(hash_string(name.hash, name.text));
    if (present) {
        m_values.Put(name, value);  // in the replaced value's place
    } else {
        m_values.InsertAbsent(name, value);
    }
    return value;
}

template <class Value>
typename Value::InterfaceType* KLibCDBNode::GetOrCreate(std::string_view path) {
    using Interface = typename Value::InterfaceType;
    // A value kept under its type stays of that type until the shape changes.
    if (void* memo = Recall(this, path, Value::kType)) return static_cast<Interface*>(static_cast<IKCDBData*>(memo));
    std::string_view name;
    KLibCDBNode* node = WalkToValue(path, true, name);
    Interface* value = node ? node->PlaceValue<Value>(hash_string_ref(name)) : nullptr;
    Remember(this, path, Value::kType, static_cast<IKCDBData*>(value));
    return value;
}

IKCDBData* KLibCDBNode::ValueForName(const hash_string_ref& name, std::uint32_t type) {
    switch (type) {
        case CDB_TYPE_LONG:
            return PlaceValue<KLibCDBDataLong>(name);
        case CDB_TYPE_LONG_ARRAY:
            return PlaceValue<KLibCDBDataLongArray>(name);
        case CDB_TYPE_STRING:
            return PlaceValue<KLibCDBDataString>(name);
        case CDB_TYPE_STRING_ARRAY:
            return PlaceValue<KLibCDBDataStringArray>(name);
        case CDB_TYPE_BINARY:
            return PlaceValue<KLibCDBDataBinary>(name);
        default:
            return nullptr;
    }
}

IKCDBDataLong* KLibCDBNode::GetOrCreateLong(const char* path) { return GetOrCreate<KLibCDBDataLong>(TextOf(path)); }

IKCDBDataString* KLibCDBNode::GetOrCreateString(const char* path) {
    return GetOrCreate<KLibCDBDataString>(TextOf(path));
}

IKCDBDataBinary* KLibCDBNode::GetOrCreateBinary(const char* path) {
    return GetOrCreate<KLibCDBDataBinary>(TextOf(path));
}

IKCDBDataLongArray* KLibCDBNode::GetOrCreateLongArray(const char* path) {
    return GetOrCreate<KLibCDBDataLongArray>(TextOf(path));
}

IKCDBDataStringArray* KLibCDBNode::GetOrCreateStringArray(const char* path) {
    return GetOrCreate<KLibCDBDataStringArray>(TextOf(path));
}

HRESULT KLibCDBNode::SetLongText(const std::string& path, const std::string& text) {
    return SetLong(path, DecimalValue(text));
}

HRESULT KLibCDBNode::SetLong(const std::string& path, std::int32_t value) {
    IKCDBDataLong* data = GetOrCreate<KLibCDBDataLong>(TextOf(path));
    return data ? data->Set(value) : E_FAIL;
}

HRESULT KLibCDBNode::SetString(const std::string& path, const std::string& text) {
    IKCDBDataString* data = GetOrCreate<KLibCDBDataString>(TextOf(path));
    return data ? data->Set(text) : E_FAIL;
}

std::int32_t KLibCDBNode::GetLong(const std::string& path) {
    IKCDBDataLong* data = GetOrCreate<KLibCDBDataLong>(TextOf(path));
    return data ? data->Get() : 0;
}

const char* KLibCDBNode::GetString(const std::string& path) {
    IKCDBDataString* data = GetOrCreate<KLibCDBDataString>(TextOf(path));
    return data ? data->Get() : "";
}

HRESULT KLibCDBNode::SetLongAtText(const std::string& path, const std::string& text, std::int32_t index) {
    return SetLongAt(path, DecimalValue(text), index);
}

HRESULT KLibCDBNode::SetLongAt(const std::string& path, std::int32_t value, std::int32_t index) {
    IKCDBDataLongArray* data = GetOrCreate<KLibCDBDataLongArray>(TextOf(path));
    return data ? data->Set(value, index) : E_FAIL;
}

std::int32_t KLibCDBNode::GetLongAt(const std::string& path, std::int32_t index) {
    IKCDBDataLongArray* data = GetOrCreate<KLibCDBDataLongArray>(TextOf(path));
    return data ? data->Get(index) : 0;
}

HRESULT KLibCDBNode::SetStringAt(const std::string& path, const std::string& text, std::int32_t index) {
    IKCDBDataStringArray* data = GetOrCreate<KLibCDBDataStringArray>(TextOf(path));
    return data ? data->Set(text.c_str(), index) : E_FAIL;
}

const char* KLibCDBNode::GetStringAt(const std::string& path, std::int32_t index) {
    IKCDBDataStringArray* data = GetOrCreate<KLibCDBDataStringArray>(TextOf(path));
    return data ? data->Get(index) : "";
}

HRESULT KLibCDBNode::AppendLongText(const std::string& path, const std::string& text) {
    return AppendLong(path, DecimalValue(text));
}

HRESULT KLibCDBNode::AppendLong(const std::string& path, std::int32_t value) {
    IKCDBDataLongArray* data = GetOrCreate<KLibCDBDataLongArray>(TextOf(path));
    return data ? data->Set(value, data->GetCount()) : E_FAIL;
}

HRESULT KLibCDBNode::AppendString(const std::string& path, const std::string& text) {
    IKCDBDataStringArray* data = GetOrCreate<KLibCDBDataStringArray>(TextOf(path));
    return data ? data->Set(text.c_str(), data->GetCount()) : E_FAIL;
}

CDBNodeCursor* KLibCDBNode::BeginNodes() { return new CDBNodeCursor(m_children.Snapshot()); }

IKCDBNode* KLibCDBNode::NextNode(CDBNodeCursor* cursor) {
    if (!cursor || cursor->next >= cursor->nodes.size()) return nullptr;
    return cursor->nodes[cursor->next++].Get();
}

HRESULT KLibCDBNode::EndNodes(CDBNodeCursor* cursor) {
    delete cursor;
    return S_OK;
}

CDBDataCursor* KLibCDBNode::BeginData() { return new CDBDataCursor(m_values.Snapshot()); }

IKCDBData* KLibCDBNode::NextData(CDBDataCursor* cursor) {
    if (!cursor || cursor->next >= cursor->values.size()) return nullptr;
    return cursor->values[cursor->next++].Get();
}

HRESULT KLibCDBNode::EndData(CDBDataCursor* cursor) {
    delete cursor;
    return S_OK;
}

HRESULT KLibCDBNode::ForEachNode(const std::function<void(IKCDBNode*)>& function) {
    for (const auto& child : m_children.Snapshot()) function(child.Get());
    return S_OK;
}

HRESULT KLibCDBNode::ForEachData(const std::function<void(IKCDBData*)>& function) {
    for (const auto& value : m_values.Snapshot()) function(value.Get());
    return S_OK;
}

HRESULT KLibCDBNode::ForEachNodeWhile(const std::function<bool(IKCDBNode*)>& function) {
    for (const auto& child : m_children.Snapshot())
        if (!function(child.Get())) break;
    return S_OK;
}

HRESULT KLibCDBNode::ForEachDataWhile(const std::function<bool(IKCDBData*)>& function) {
    for (const auto& value : m_values.Snapshot())
        if (!function(value.Get())) break;
    return S_OK;
}

IKCDBNode* KLibCDBNode::FindChild(const char* name) {
    const std::string_view text = TextOf(name);
    if (!CheckKeyName(text)) return nullptr;
    return m_children.Find(hash_string_ref(text));
}

IKCDBNode* KLibCDBNode::CreateChild(const char* name) {
    const std::string_view text = TextOf(name);
    if (!CheckKeyName(text)) return nullptr;
    const hash_string_ref key(text);
    if (m_children.Find(key)) return nullptr;
    return AddChild(key);
}

HRESULT KLibCDBNode::RemoveChild(const char* name) {
    const std::string_view text = TextOf(name);
    if (!CheckKeyName(text)) return E_FAIL;
    CDBRef<KLibCDBNode> removed = m_children.Take(hash_string_ref(text));
    if (removed) removed->m_parent = nullptr;
    return S_OK;
}

void KLibCDBNode::TakeContentFrom(KLibCDBNode& source) {
    if (&source == this) return;
    CDBNameTable<IKCDBData> oldValues;
    CDBNameTable<KLibCDBNode> oldChildren;
    oldValues.Swap(m_values);
    oldChildren.Swap(m_children);
    m_values.Swap(source.m_values);
    m_children.Swap(source.m_children);
    m_children.ForEach([this](const hash_string&, KLibCDBNode* child) { child->m_parent = this; });

    std::vector<CDBRef<KLibCDBNode>> dropped = oldChildren.TakeAll();
    for (auto& child : dropped) child->m_parent = nullptr;
    ReleaseChildren(std::move(dropped));
}
