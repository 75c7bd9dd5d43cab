// The gallery lists' items: a picture button showing a frame with a
// thumbnail inside. A CG item shows its first seen variation, framed by
// "thumb_full.png" once every variation has been seen; a scene item shows
// the thumbnail of its scene's CG. An item not seen yet shows the
// placeholder and is disabled. When a press on an item ends, it reports "on"
// to its list. All their work runs on the main thread: the list kit's
// background step stays the plain item's empty one.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "screens/gallery/gallery_data.h"
#include "ui/list_parts.h"

class KLibSpriteBg;
struct IKBg;

inline constexpr const char kGalleryFramePicture[] = "pic/parts/memory/thumb.png";
inline constexpr const char kGalleryFullFramePicture[] = "pic/parts/memory/thumb_full.png";
inline constexpr const char kGalleryPlaceholderPicture[] = "pic/parts/memory/dmy_thumb.png";

class MemThumbItem : public AvgListParts {
public:
    explicit MemThumbItem(AvgUICallback callback);
    ~MemThumbItem() override;

    KLibSpriteBg* GetThumbnail() const { return m_thumbnail.Get(); }

protected:
    // A new thumbnail sprite in the frame's "%thumb" rectangle, the frame as
    // the button's image, drawn above the thumbnail.
    void BuildFrame(const char* framePicture);
    // The thumbnail shows "pic/" + the "thumbnail" text of "cg/<number>"
    // when that node exists.
    void ShowCgThumbnail(std::int32_t number);
    void ShowPlaceholder();

    ref_ptr<KLibSpriteBg> m_thumbnail;
};

class MemCgThumbItem : public MemThumbItem {
public:
    MemCgThumbItem(const CgData& cg, AvgUICallback callback);
    ~MemCgThumbItem() override;

    void Realize() override;
    void OnPressState(bool cancelled, bool byMouse) override;
    // A new copy of the CG, realized at once.
    void SetCgData(const CgData& cg);

    const CgData& GetCgData() const { return m_cg; }
    std::int32_t GetFirstSeen() const { return m_firstSeen; }
    bool IsComplete() const { return m_complete; }

private:
    std::int32_t m_firstSeen = -1;
    CgData m_cg;
    bool m_anySeen = false;
    bool m_complete = false;
};

class MemEvThumbItem : public MemThumbItem {
public:
    // The record is borrowed from the list's table, which outlives the item.
    MemEvThumbItem(const EvData* scene, AvgUICallback callback);
    ~MemEvThumbItem() override;

    void Realize() override;
    void OnPressState(bool cancelled, bool byMouse) override;

private:
    const EvData* m_scene;
    bool m_seen = false;
};
