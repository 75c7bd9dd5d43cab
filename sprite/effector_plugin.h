// The plug-in of an effector sprite: what fills the effector's drawing layer
// each frame (the scene fader and the distortion effect are ones).
#pragma once

#include <cstdint>

#include "kernel/rect.h"
#include "kernel/unknown.h"

struct IKBg;
class KLibSpriteEffector;

// Flag bits of IKEffectorPlugin::GetFlags.
// The effector is drawn (gets the pre-draw, draw and post-draw calls).
inline constexpr std::uint32_t kEffectorDrawn = 0x1;
// The whole own target is redrawn every frame.
inline constexpr std::uint32_t kEffectorRedrawAll = 0x1000;
// The own target's dirty set is kept after its layer was drawn.
inline constexpr std::uint32_t kEffectorKeepDirty = 0x2000;
// The changes of the layer below join the own dirty set every frame.
inline constexpr std::uint32_t kEffectorTakeOuterDirty = 0x4000;
// The whole own target is redrawn in the effect's first frame; its dirty set
// is dropped at the start of the second.
inline constexpr std::uint32_t kEffectorRedrawFirst = 0x8000;

struct IKEffectorPlugin : IUnknown {
    virtual std::uint32_t GetFlags() = 0;
    // The effector joined an active tree and its own target is ready; a
    // plug-in typically enables the effector here.
    virtual void Begin(KLibSpriteEffector* effector) = 0;
    // The effector's job is being removed.
    virtual void End() = 0;
    // Once per frame while the effector is enabled, with the surface of the
    // layer below; false ends the effect.
    virtual bool Update(IKBg* outerSurface) = 0;
    // Once per frame in which the effector is drawn, before its draw calls.
    virtual void PreDraw(IKBg* ownSurface, IKBg* outerSurface) = 0;
    // Draws the effect for one dirty rectangle into the layer surface (the
    // own surface).
    virtual void Draw(IKBg* layerSurface, const KLibRect* rect, IKBg* outerSurface) = 0;
};
