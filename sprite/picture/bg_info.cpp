/*
 * Answers questions about the pattern cells and named layers described in a picture's info tree.
 * The constructor takes hold of the info node and copies the picture's rectangle; each query then
 * builds a path, looks up a node and checks the type of a plain value before casting it. Without a
 * tree the queries return a fallback or a failure, and the free functions at the end wrap a single
 * query in a temporary view.
 */
#include "sprite/picture/bg_info.h"

#include <algorithm>
#include <limits>

#include "data/cdb_node.h"
#include "kernel/saturate.h"
#include "kernel/string_util.h"

namespace {

// The four values are left, top, right and bottom. The caller must have checked the type, as the
// cast to a long array is unchecked.
KLibRect ReadRect(IKCDBDataLongArray* rect) {
    return KLibRect{rect->Get(0), rect->Get(1), rect->Get(2), rect->Get(3)};
}

}  // namespace

std::string LayerNodePath(const char* name, std::int32_t index) {
    return FormatString("LayerInfo/%s/%d", name ? name : "", index);
}

KLibRect PatternCellRect(std::int32_t width, std::int32_t height, std::int32_t index) {
    const std::int64_t w = width;
    // Width 32, height 48 and index 2 give (64, 0, 96, 48). Widening index before adding 1 avoids
    // overflow at the largest index.
    return KLibRect{SaturateToInt32(w * index), 0, SaturateToInt32(w * (static_cast<std::int64_t>(index) + 1)), height};
}

KLibBgInfo::KLibBgInfo(IKBg* picture) {
    if (!picture) return;
    m_info.ResetCom(picture->GetInfoNode());
    if (const KLibRect* rect = picture->GetRect()) m_rect = *rect;
}

KLibBgInfo::~KLibBgInfo() { m_info.Reset(); }

std::int32_t KLibBgInfo::GetLayerCount(const char* name) {
    if (!m_info || !name) return 0;
    IKCDBNode* layer = m_info->FindNode(FormatString("LayerInfo/%s/", name).c_str());
    if (!layer) return 0;
    std::int32_t count = 0;
    // Counting stops at the first gap: children 0, 1 and 3 give 2. The limit keeps the increment
    // from overflowing.
    while (count < std::numeric_limits<std::int32_t>::max() &&
           layer->FindChild(FormatString("%d", count).c_str()) != nullptr)
        ++count;
    return count;
}

HRESULT KLibBgInfo::GetLayerRect(const char* name, std::int32_t index, KLibRect* out) {
    if (!m_info || !name || !out) return E_FAIL;
    IKCDBNode* node = m_info->FindNode(LayerNodePath(name, index).c_str());
    if (!node) return E_FAIL;
    IKCDBData* rect = node->GetData("rect");
    if (!rect || rect->GetType() != CDB_TYPE_LONG_ARRAY) return E_FAIL;
    *out = ReadRect(static_cast<IKCDBDataLongArray*>(rect));
    return S_OK;
}

const char* KLibBgInfo::GetLayerOption(const char* name, std::int32_t index) {
    if (!m_info || !name) return nullptr;
    IKCDBNode* node = m_info->FindNode(LayerNodePath(name, index).c_str());
    if (!node) return nullptr;
    IKCDBDataString* option = node->GetOrCreateString("option");
    return option ? option->Get() : nullptr;
}

std::int32_t KLibBgInfo::FindLayerByOption(const char* name, const std::string& option) {
    if (!m_info || !name) return -1;
    IKCDBNode* layer = m_info->FindNode((std::string("LayerInfo/") + name).c_str());
    if (!layer) return -1;
    std::int32_t found = -1;
    layer->ForEachNode([&](IKCDBNode* child) {
        // GetString is used here, so the search adds no empty options to the tree, unlike
        // GetLayerOption. The answer comes from the child's name, not from its place in the visit.
        const char* text = child->GetString("option");
        // Several matches: the last one visited counts.
        if (text && option == text) found = DecimalValue(child->GetName());
    });
    return found;
}

std::int32_t KLibBgInfo::GetPatternCount() {
    if (!m_info) return 1;
    IKCDBData* num = m_info->GetData("PgxInfo/num");
    if (!num || num->GetType() != CDB_TYPE_LONG) return 1;
    return std::max<std::int32_t>(static_cast<IKCDBDataLong*>(num)->Get(), 1);
}

HRESULT KLibBgInfo::GetPatternRect(std::int32_t cell, KLibRect* out) {
    if (!out) return E_FAIL;
    if (!m_info) {
        *out = m_rect;
        return S_OK;
    }
    const std::int32_t width = m_info->GetOrCreateLong("PgxInfo/width")->Get();
    const std::int32_t height = m_info->GetOrCreateLong("PgxInfo/height")->Get();
    const std::int32_t num = m_info->GetOrCreateLong("PgxInfo/num")->Get();
    // An absent count reads as 0 and so ends here, with the whole picture as the single cell.
    if (num < 1) {
        *out = m_rect;
        return S_OK;
    }
    *out = PatternCellRect(width, height, std::min(cell, num - 1));
    return S_OK;
}

// The temporary view lives until the full expression ends, so the info node stays held throughout
// the look-up.
std::int32_t GetBgLayerCount(IKBg* picture, const char* name) { return KLibBgInfo(picture).GetLayerCount(name); }

HRESULT GetBgLayerRect(IKBg* picture, const char* name, std::int32_t index, KLibRect* out) {
    return KLibBgInfo(picture).GetLayerRect(name, index, out);
}
