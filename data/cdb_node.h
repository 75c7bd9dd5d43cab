// The settings tree: every piece of runtime state (configuration, variables,
// project tables, pages, saves) lives in trees of named nodes holding named,
// typed values.
//
// Paths: names separated by "/" or "\" (Shift-JIS aware: the second byte of a
// double-byte character never separates), relative to the node called on. An
// empty name between separators, and a leading separator, go to the root. No
// name is special: "." and ".." are ordinary names. A path whose last byte is
// a lone lead byte leads to no node.
//
// Names compare byte for byte; a node's children and its values are separate
// name spaces. Children and values are visited in the order they were added.
//
// Every node or value handed out is borrowed: it stays valid while the tree
// holds it; a caller keeping it longer adds a reference.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "data/buffer.h"
#include "data/cdb_data.h"
#include "data/cdb_name_table.h"
#include "data/stream.h"
#include "kernel/unknown.h"

// Walks over a snapshot of a node's children or values taken at Begin, so
// changing the node meanwhile is safe.
class CDBNodeCursor;
class CDBDataCursor;

struct IKCDBNode : IUnknown {
    virtual const char* GetName() = 0;
    // Null for a root and for a node removed from its parent.
    virtual IKCDBNode* GetParent() = 0;
    // The node at the path, or null when a name on the way is missing.
    virtual IKCDBNode* FindNode(const char* path) = 0;
    // The node at the path, made with every missing node on the way.
    virtual IKCDBNode* GetOrCreateNode(const char* path) = 0;
    virtual IKCDBNode* GetRoot() = 0;
    // Removes the node at the path from its parent. S_OK also when the path
    // names no node to remove (empty, root markers only, ending in a lone
    // lead byte); E_FAIL when a name on the way is missing.
    virtual HRESULT RemoveNode(const char* path) = 0;
    // Makes this node's values and children exactly a copy of the source's,
    // through a tree image; the node's own name and parent stay.
    virtual HRESULT Copy(IKCDBNode* source) = 0;
    virtual std::uint32_t GetNodeCount() = 0;
    virtual std::uint32_t GetDataCount() = 0;
    // The value at the path ("a/b/c": the value c of node a/b), or null.
    virtual IKCDBData* GetData(const char* path) = 0;
    // Removes the value at the path when there is one; always S_OK.
    virtual HRESULT RemoveData(const char* path) = 0;

    // The value of that kind at the path; one of another kind or none is
    // replaced by a new one (0, empty text, no buffer, empty array). Missing
    // nodes on the way are made.
    virtual IKCDBDataLong* GetOrCreateLong(const char* path) = 0;
    virtual IKCDBDataString* GetOrCreateString(const char* path) = 0;
    virtual IKCDBDataBinary* GetOrCreateBinary(const char* path) = 0;
    virtual IKCDBDataLongArray* GetOrCreateLongArray(const char* path) = 0;
    virtual IKCDBDataStringArray* GetOrCreateStringArray(const char* path) = 0;

    // Texts given as numbers are read as decimal: leading blanks, a sign,
    // digits up to the first other character; none gives 0; clamped to the
    // 32-bit range.
    virtual HRESULT SetLongText(const std::string& path, const std::string& text) = 0;
    virtual HRESULT SetLong(const std::string& path, std::int32_t value) = 0;
    virtual HRESULT SetString(const std::string& path, const std::string& text) = 0;
    // An absent value (or one of another kind) becomes 0 or the empty text.
    virtual std::int32_t GetLong(const std::string& path) = 0;
    virtual const char* GetString(const std::string& path) = 0;
    virtual HRESULT SetLongAtText(const std::string& path, const std::string& text, std::int32_t index) = 0;
    virtual HRESULT SetLongAt(const std::string& path, std::int32_t value, std::int32_t index) = 0;
    virtual std::int32_t GetLongAt(const std::string& path, std::int32_t index) = 0;
    virtual HRESULT SetStringAt(const std::string& path, const std::string& text, std::int32_t index) = 0;
    virtual const char* GetStringAt(const std::string& path, std::int32_t index) = 0;
    virtual HRESULT AppendLongText(const std::string& path, const std::string& text) = 0;
    virtual HRESULT AppendLong(const std::string& path, std::int32_t value) = 0;
    virtual HRESULT AppendString(const std::string& path, const std::string& text) = 0;

    // Next gives null at the end; End frees the cursor and returns 0.
    virtual CDBNodeCursor* BeginNodes() = 0;
    virtual IKCDBNode* NextNode(CDBNodeCursor* cursor) = 0;
    virtual HRESULT EndNodes(CDBNodeCursor* cursor) = 0;
    virtual CDBDataCursor* BeginData() = 0;
    virtual IKCDBData* NextData(CDBDataCursor* cursor) = 0;
    virtual HRESULT EndData(CDBDataCursor* cursor) = 0;

    // Over a snapshot of the children or values; the While forms stop after
    // the first call that gives false. An empty function throws
    // std::bad_function_call.
    virtual HRESULT ForEachNode(const std::function<void(IKCDBNode*)>& function) = 0;
    virtual HRESULT ForEachData(const std::function<void(IKCDBData*)>& function) = 0;
    virtual HRESULT ForEachNodeWhile(const std::function<bool(IKCDBNode*)>& function) = 0;
    virtual HRESULT ForEachDataWhile(const std::function<bool(IKCDBData*)>& function) = 0;

    // Tree images ("KSDB"). Save and SaveToBuffer give the image size, 0 when
    // the stream took less than all of it. Load and LoadFromBuffer give the
    // image size, or 0 for a damaged image, which leaves the node unchanged.
    virtual std::uint32_t SaveToBuffer(IKBuffer** out) = 0;
    virtual std::uint32_t Save(IKStream* stream) = 0;
    virtual std::uint32_t LoadFromBuffer(IKBuffer* buffer) = 0;
    virtual std::uint32_t Load(IKStream* stream) = 0;
    // Indented text of the subtree; depth is the node's own level (0 counts
    // as 1). E_FAIL when the stream took less than all of it.
    virtual HRESULT DebugDump(IKStream* stream, std::int32_t depth) = 0;

    // This node's own child of that name (not a path), or null.
    virtual IKCDBNode* FindChild(const char* name) = 0;
    // A new child of that name, or null when one exists already.
    virtual IKCDBNode* CreateChild(const char* name) = 0;
    // Detaches the child (its parent link is cleared) and drops the tree's
    // reference; nothing happens for an absent name.
    virtual HRESULT RemoveChild(const char* name) = 0;
};
// FindChild, CreateChild and RemoveChild take names directly: one holding "/"
// or "\" outside a double-byte character shows the key-name error box and
// finds, creates and removes nothing (null, or E_FAIL from RemoveChild).

class KLibCDBNode final : public KLibCounted<IKCDBNode> {
public:
    // A root with an empty name.
    KLibCDBNode() = default;
    ~KLibCDBNode() override;

    const char* GetName() override { return m_name.Text().c_str(); }
    IKCDBNode* GetParent() override { return m_parent; }
    IKCDBNode* FindNode(const char* path) override;
    IKCDBNode* GetOrCreateNode(const char* path) override;
    IKCDBNode* GetRoot() override;
    HRESULT RemoveNode(const char* path) override;
    HRESULT Copy(IKCDBNode* source) override;
    std::uint32_t GetNodeCount() override { return static_cast<std::uint32_t>(m_children.Size()); }
    std::uint32_t GetDataCount() override { return static_cast<std::uint32_t>(m_values.Size()); }
    IKCDBData* GetData(const char* path) override;
    HRESULT RemoveData(const char* path) override;

    IKCDBDataLong* GetOrCreateLong(const char* path) override;
    IKCDBDataString* GetOrCreateString(const char* path) override;
    IKCDBDataBinary* GetOrCreateBinary(const char* path) override;
    IKCDBDataLongArray* GetOrCreateLongArray(const char* path) override;
    IKCDBDataStringArray* GetOrCreateStringArray(const char* path) override;

    HRESULT SetLongText(const std::string& path, const std::string& text) override;
    HRESULT SetLong(const std::string& path, std::int32_t value) override;
    HRESULT SetString(const std::string& path, const std::string& text) override;
    std::int32_t GetLong(const std::string& path) override;
    const char* GetString(const std::string& path) override;
    HRESULT SetLongAtText(const std::string& path, const std::string& text, std::int32_t index) override;
    HRESULT SetLongAt(const std::string& path, std::int32_t value, std::int32_t index) override;
    std::int32_t GetLongAt(const std::string& path, std::int32_t index) override;
    HRESULT SetStringAt(const std::string& path, const std::string& text, std::int32_t index) override;
    const char* GetStringAt(const std::string& path, std::int32_t index) override;
    HRESULT AppendLongText(const std::string& path, const std::string& text) override;
    HRESULT AppendLong(const std::string& path, std::int32_t value) override;
    HRESULT AppendString(const std::string& path, const std::string& text) override;

    CDBNodeCursor* BeginNodes() override;
    IKCDBNode* NextNode(CDBNodeCursor* cursor) override;
    HRESULT EndNodes(CDBNodeCursor* cursor) override;
    CDBDataCursor* BeginData() override;
    IKCDBData* NextData(CDBDataCursor* cursor) override;
    HRESULT EndData(CDBDataCursor* cursor) override;

    HRESULT ForEachNode(const std::function<void(IKCDBNode*)>& function) override;
    HRESULT ForEachData(const std::function<void(IKCDBData*)>& function) override;
    HRESULT ForEachNodeWhile(const std::function<bool(IKCDBNode*)>& function) override;
    HRESULT ForEachDataWhile(const std::function<bool(IKCDBData*)>& function) override;

    std::uint32_t SaveToBuffer(IKBuffer** out) override;
    std::uint32_t Save(IKStream* stream) override;
    std::uint32_t LoadFromBuffer(IKBuffer* buffer) override;
    std::uint32_t Load(IKStream* stream) override;
    HRESULT DebugDump(IKStream* stream, std::int32_t depth) override;

    IKCDBNode* FindChild(const char* name) override;
    IKCDBNode* CreateChild(const char* name) override;
    HRESULT RemoveChild(const char* name) override;

    // For the tree image and the dump, which work on the tables directly.
    const CDBNameTable<KLibCDBNode>& Children() const { return m_children; }
    const CDBNameTable<IKCDBData>& Values() const { return m_values; }
    const hash_string& Name() const { return m_name; }
    // The child of that (valid) name, made when missing.
    KLibCDBNode* ChildForName(const hash_string_ref& name);
    // The value of that (valid) name and type code (one of the five kinds),
    // replacing one of another kind; null for any other code.
    IKCDBData* ValueForName(const hash_string_ref& name, std::uint32_t type);
    // This node's values and children become the source's, which is left
    // empty; the node's name and parent stay.
    void TakeContentFrom(KLibCDBNode& source);

private:
    explicit KLibCDBNode(const hash_string_ref& name) : m_name(name.hash, name.text) {}

    enum class WalkStatus { Reached, Missing, Malformed };
    struct Walk {
        KLibCDBNode* node;
        WalkStatus status;
        bool endedOnName;  // false when the last step went to the root
    };
    Walk WalkPath(std::string_view path, bool create);
    // WalkPath's node, answered from the thread's memo while no tree
    // changed shape.
    KLibCDBNode* FindOrCreateNode(std::string_view path, bool create);
    // Walks the node part of a value path; name receives the last name.
    KLibCDBNode* WalkToValue(std::string_view path, bool create, std::string_view& name);
    // A new child for a name just found absent.
    KLibCDBNode* AddChild(const hash_string_ref& name);
    KLibCDBNode* Root();
    template <class Value>
    typename Value::InterfaceType* GetOrCreate(std::string_view path);
    template <class Value>
    typename Value::InterfaceType* PlaceValue(const hash_string_ref& name);
    // Gives the children's references to the release that is safe for trees
    // of any depth.
    static void ReleaseChildren(std::vector<CDBRef<KLibCDBNode>> children);

    hash_string m_name;
    KLibCDBNode* m_parent = nullptr;  // no reference: the parent holds this node
    CDBNameTable<IKCDBData> m_values;
    CDBNameTable<KLibCDBNode> m_children;
};
