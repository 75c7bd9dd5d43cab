#include "ui/history_thumb_sprite.h"

#include "data/cdb_node.h"
#include "kernel/string_util.h"
#include "ui/history_thumb_cache.h"

namespace {

// The page's place in the scenario; the information node may come from a
// save file, so it is read without being changed and its text is only ever
// an argument.
std::string PlaceKey(IKCDBNode& info) {
    const char* label = "";
    if (IKCDBData* value = info.GetData("exec_ptr/label"); value && value->GetType() == CDB_TYPE_STRING)
        label = static_cast<IKCDBDataString*>(value)->Get();
    std::int32_t line = 0;
    if (IKCDBData* value = info.GetData("exec_ptr/lineno"); value && value->GetType() == CDB_TYPE_LONG)
        line = static_cast<IKCDBDataLong*>(value)->Get();
    return FormatString("%s.%d", label, line);
}

}  // namespace

AvgHistoryThumbSprite::AvgHistoryThumbSprite() = default;

AvgHistoryThumbSprite::~AvgHistoryThumbSprite() = default;

void AvgHistoryThumbSprite::Setup(std::int32_t width, std::int32_t height, IKStream* stream, IKCDBNode* info) {
    m_cached = false;
    if (info) {
        m_key = PlaceKey(*info);
        m_cached = AvgHistoryThumbCache::Instance().Find(m_key);
    }
    AvgThumbSprite::Setup(width, height, stream, info);
}

void AvgHistoryThumbSprite::CreatePicture() {
    if (m_cached) {
        ref_ptr<IKBg> cached = AvgHistoryThumbCache::Instance().Use(m_key);
        if (cached) {
            SetPicture(cached.Get());
            return;
        }
        // Trimmed away since Setup: built afresh like an uncached page.
        m_cached = false;
    }
    AvgThumbSprite::CreatePicture();
}

void AvgHistoryThumbSprite::LoadFromStream() {
    if (m_cached) return;
    AvgThumbSprite::LoadFromStream();
    // Without an information node there is no place to key the page by.
    if (!m_key.empty() && GetPicture()) AvgHistoryThumbCache::Instance().Insert(m_key, GetPicture());
}

void AvgHistoryThumbSprite::Compose() {
    if (!m_cached) {
        AvgThumbSprite::Compose();
        return;
    }
    ShowPicture();
}
