// What the sprite tests share: a draw target and a dirty set that record what
// the sprites ask of them (the real ones live in the device layer above), a
// picture that records the fills, a plug-in that records its calls, and
// small builders of draw states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/draw_target.h"
#include "device/multi_rects.h"
#include "image/klib_bg.h"
#include "kernel/ref_ptr.h"
#include "sprite/effector_plugin.h"
#include "sprite/sprite_draw_state.h"
#include "tests/fixtures/null_picture.h"

class RecordingDirtySet final : public KLibCounted<IKMultiRects> {
public:
    void Clear() override {
        rects.clear();
        allDirty = false;
        ++clears;
    }
    void AddRect(const KLibRect* rect) override {
        if (!rect) {
            allDirty = true;
            return;
        }
        rects.push_back(*rect);
    }
    void AddFrom(IKMultiRects* other) override { addedFrom.push_back(other); }
    void AddQuad(const KLibVector3*) override {}
    void AddDrawState(const KLibSpriteDrawState* state) override { states.push_back(*state); }
    std::int32_t Count() override { return allDirty ? 1 : static_cast<std::int32_t>(rects.size()); }
    const KLibRect* GetRects() override { return allDirty ? &frame : rects.data(); }
    const KLibRect* GetBounds() override { return nullptr; }
    void SetupGrid(const KLibRect* gridFrame, const KLibSize*) override { frame = *gridFrame; }

    std::vector<KLibRect> rects;
    bool allDirty = false;
    int clears = 0;
    KLibRect frame;
    std::vector<IKMultiRects*> addedFrom;
    std::vector<KLibSpriteDrawState> states;
};

// A target with a real picture of its size; made through the registry under
// the 2D target's identifier in the sprite suite.
class RecordingTarget final : public KLibCounted<IKDrawTarget> {
public:
    RecordingTarget() : dirty(ref_ptr<RecordingDirtySet>::New()) { ++alive; }
    ~RecordingTarget() override { --alive; }
    std::int32_t GetType() override { return 1; }
    HRESULT SetSize(const KLibSize* newSize) override {
        size = *newSize;
        surface = ref_ptr<KLibBg>::New();
        surface->Create(size.width, size.height, false, false);
        const KLibRect frame{0, 0, size.width, size.height};
        dirty->SetupGrid(&frame, nullptr);
        return S_OK;
    }
    const KLibSize* GetSize() override { return &size; }
    HRESULT SetClearColor(std::uint32_t) override { return S_OK; }
    HRESULT Clear(const KLibRect* rect) override {
        cleared.push_back(rect ? *rect : KLibRect{0, 0, size.width, size.height});
        return S_OK;
    }
    IKMultiRects* GetDirtyRects() override { return dirty.Get(); }
    IKBg* GetSurface() override { return surface.Get(); }

    static inline int alive = 0;
    std::vector<KLibRect> cleared;  // the rectangles asked to be cleared
    KLibSize size;
    ref_ptr<RecordingDirtySet> dirty;
    ref_ptr<KLibBg> surface;
};

// A picture that records the colour fills it is asked for.
class FillRecordingPicture final : public NullPicture {
public:
    struct Fill {
        std::uint32_t colour = 0;
        std::uint8_t opacity = 0;
        bool quad = false;
        KLibRect rect;
        KLibPoint points[4];
        KLibRect clip;
        std::int32_t mode = 0;
    };

    HRESULT ColorBlt(std::uint32_t colour, std::uint8_t opacity, const KLibRect* rect, const KLibRect* clip,
                     std::int32_t mode) override {
        Fill fill;
        fill.colour = colour;
        fill.opacity = opacity;
        fill.rect = rect ? *rect : KLibRect{};
        fill.clip = clip ? *clip : KLibRect{};
        fill.mode = mode;
        fills.push_back(fill);
        return S_OK;
    }
    HRESULT ColorQuadBlt(const KLibPoint* points, std::uint32_t colour, std::uint8_t opacity, const KLibRect* clip,
                         std::int32_t mode) override {
        Fill fill;
        fill.quad = true;
        for (int i = 0; i < 4; ++i) fill.points[i] = points[i];
        fill.colour = colour;
        fill.opacity = opacity;
        fill.clip = clip ? *clip : KLibRect{};
        fill.mode = mode;
        fills.push_back(fill);
        return S_OK;
    }

    std::vector<Fill> fills;
};

// An effector plug-in with the flags it is given, recording its calls.
class RecordingPlugin final : public KLibCounted<IKEffectorPlugin> {
public:
    explicit RecordingPlugin(std::uint32_t pluginFlags, std::vector<std::string>* callLog = nullptr)
        : flags(pluginFlags), log(callLog) {}
    std::uint32_t GetFlags() override { return flags; }
    void Begin(KLibSpriteEffector* effector) override {
        began = effector;
        Note("begin");
    }
    void End() override { Note("end"); }
    bool Update(IKBg* outer) override {
        lastOuter = outer;
        Note("update");
        return keepGoing;
    }
    void PreDraw(IKBg*, IKBg*) override { Note("predraw"); }
    void Draw(IKBg*, const KLibRect*, IKBg*) override { Note("draw"); }

    std::uint32_t flags;
    std::vector<std::string>* log;
    bool keepGoing = true;
    KLibSpriteEffector* began = nullptr;
    IKBg* lastOuter = nullptr;

private:
    void Note(const char* what) {
        if (log) log->push_back(what);
    }
};

// Both support headers give it; a test may include both.
#ifndef SPRITE_TESTS_SAME_RECT
#define SPRITE_TESTS_SAME_RECT
inline bool SameRect(const KLibRect& a, const KLibRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
#endif

inline std::string Text(const KLibRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A world state of a parent: at a position, otherwise the defaults.
inline KLibSpriteDrawState ParentAt(float x, float y, float z = 0.0f) {
    KLibSpriteDrawState state;
    state.computed = 1;
    state.position = KLibVector3{x, y, z};
    return state;
}
