// The quick-slot menu's preview: one small picture per slot that holds a
// save, made when the menu opens, and at most one of them shown beside the
// pointer. Changing the shown slot fades the old preview out (100 ms) while
// the new one fades in (200 ms).
#pragma once

#include <cstdint>
#include <map>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/sprite.h"

class AvgThumbSprite;
struct IKCDBNode;
struct IKStream;

class QSaveThumbSprite : public KLibSprite {
public:
    static constexpr std::int32_t kWidth = 192;
    static constexpr std::int32_t kHeight = 108;
    static constexpr std::uint32_t kFadeInMs = 200;
    static constexpr std::uint32_t kFadeOutMs = 100;

    // The preview of one slot; its counter's state is the fade state.
    class _thumbsprite : public KLibSprite {
    public:
        enum State : std::int32_t { kHidden = 0, kFadingIn = 1, kShown = 2, kFadingOut = 3 };

        // Decodes the stored picture at once (the menu runs on the main
        // thread and makes at most ten).
        _thumbsprite(IKStream* thumbnail, IKCDBNode* page);
        ~_thumbsprite() override;

        // Steps the fade and applies visibility and opacity to the picture.
        void Exec() override;

        std::int32_t GetFadeState() const { return m_timer.GetState(); }
        // Restarts the state's time at 0.
        void Enter(std::int32_t state);
        AvgThumbSprite* GetThumb() const;

    private:
        ref_ptr<AvgThumbSprite> m_thumb;
        KLibTimeCounter m_timer;
    };

    QSaveThumbSprite();
    ~QSaveThumbSprite() override;

    void AddEntry(std::int32_t index, IKStream* thumbnail, IKCDBNode* page);
    // Shows the slot's preview (-1 or a slot without one: none).
    void Show(std::int32_t index);

    std::int32_t GetCurrent() const { return m_current; }
    // Null for a slot without a preview.
    _thumbsprite* GetEntry(std::int32_t index) const;

private:
    std::map<std::int32_t, ref_ptr<_thumbsprite>> m_entries;
    std::int32_t m_current = -1;
};
