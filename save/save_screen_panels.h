// The small parts of the save and load screens: the title whose word
// brightens when the screen opens, the save preview of the information
// panel, the sort buttons with their direction, and the disk-usage panel.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite.h"
#include "sprite/text/text_sprite.h"
#include "ui/pt_button.h"
#include "ui/thumb_sprite.h"

struct IKCDBNode;
struct IKStream;

class AvgSaveTitleSprite : public KLibSprite {
public:
    static constexpr std::uint32_t kFadeMs = 1000;
    static constexpr std::uint8_t kStartOpacity = 80;

    AvgSaveTitleSprite();
    ~AvgSaveTitleSprite() override;

    // The fade starts again when the title joins the tree.
    void OnActivate() override;
    void Exec() override;

    KLibSpriteBg* GetWord() const { return m_word.Get(); }
    // The word's opacity t ms into the fade (state 0) or after it (state 1).
    static std::uint8_t OpacityAt(std::int64_t t, std::int32_t state);

private:
    KLibTimeCounter m_fade;
    ref_ptr<KLibSpriteBg> m_word;
};

// A save's picture as the information panel shows it, in the "%thumb"
// rectangle of "btn_inf_thumb.png"; empty without a stream or a node.
class AvgSavePreviewThumb : public KLibSprite {
public:
    AvgSavePreviewThumb();
    AvgSavePreviewThumb(IKStream* thumbnail, IKCDBNode* info);
    ~AvgSavePreviewThumb() override;

    AvgThumbSprite* GetThumbnail() const { return m_thumbnail.Get(); }

private:
    ref_ptr<AvgThumbSprite> m_thumbnail;
};

class AvgSaveSortButton : public AVGPtButton {
public:
    AvgSaveSortButton(const std::string& normalPart, const std::string& reversedPart, bool normal);
    ~AvgSaveSortButton() override;

    // A completed click sets the clicked flag.
    void OnPressState(bool cancelled, bool byMouse) override;

    // Shows the part of the direction (true normal).
    void SetDirection(bool normal);
    bool GetDirection() const { return m_normal; }
    // "default" 0, "update" 2, "name" 4, "favorite" 6, one more reversed;
    // any other part name 0.
    std::int32_t GetSortType() const;
    bool IsClicked() const { return m_clicked; }
    void ClearClicked() { m_clicked = false; }
    const std::string& GetShownPart() const { return m_normal ? m_normalPart : m_reversedPart; }

private:
    std::string m_normalPart;
    std::string m_reversedPart;
    bool m_clicked = false;
    bool m_normal;
};

// How much the saves and captures take and how much room is left.
class AvgSaveDiskUsage : public KLibSprite {
public:
    AvgSaveDiskUsage();
    ~AvgSaveDiskUsage() override;

    // The text sprite takes the same size.
    void SetSize(std::int32_t width, std::int32_t height) override;
    void SetSizeFrom(const KLibSize& size) override;
    // Reads the sizes again and rewrites the text.
    void Refresh();

    KLibTextSprite* GetText() const { return m_text.Get(); }
    // The panel's three lines for the byte counts.
    static std::string UsageText(std::uint64_t used, std::uint64_t free);

private:
    ref_ptr<KLibTextSprite> m_text;
};
