// The draw state of a sprite: what the owner asks for (relative to the
// parent), and the world state the frame computes from it once per frame.
// Plain value records: copying one copies the whole state.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel/rect.h"
#include "sprite/matrix4x4.h"

struct IKDrawTarget;

// The product of two opacities (0 transparent, 255 opaque): 255 with b gives
// b exactly, 0 gives 0, 128 with 255 gives 128.
inline std::uint8_t MulOpacity(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint8_t>(((a + (a >> 7)) * b) >> 8);
}

struct KLibSpriteDrawState {
    // The target the world state was computed for this frame; always null in
    // the requested state. Not counted here: the sprite whose states name a
    // target holds a reference to it for as long as they do.
    IKDrawTarget* target = nullptr;
    std::uint8_t computed = 0;
    // Forces the next comparison to report a change.
    std::uint8_t dirty = 0;
    std::uint8_t visible = 1;
    std::uint8_t opacity = 255;
    KLibVector3 position;
    // The point of the sprite's own box placed at the position: the box covers
    // position - offset to position - offset + size.
    KLibVector3 offset;
    KLibSize size;
    std::uint8_t clipEnabled = 0;
    KLibRect clip;
    std::uint8_t transformEnabled = 0;
    // Reset leaves the transform and the quad alone.
    KLibMatrix4x4 transform;
    // With a transform: the screen positions of the box corners top-left,
    // top-right, bottom-left, bottom-right.
    KLibVector3 quad[4];
    // 0: the sprite may take pointer hits and the focus. A world state whose
    // own value is 0 takes its parent's.
    std::uint32_t inputFlags = 0;
    // How the anchor point is derived; 34 is centre and middle.
    std::int32_t anchorMode = 34;
    KLibVector3 anchor;

    // Every field back to its default except the transform and the quad.
    void Reset() {
        const KLibMatrix4x4 keptTransform = transform;
        KLibVector3 keptQuad[4] = {quad[0], quad[1], quad[2], quad[3]};
        *this = KLibSpriteDrawState();
        transform = keptTransform;
        for (int i = 0; i < 4; ++i) quad[i] = keptQuad[i];
    }

    // Whether this (current) world state draws as the previous one did. Two
    // invisible states are the same whatever else differs; a dirty state is
    // never the same. Depth, quad, input flags and anchor take no part.
    bool IsSame(const KLibSpriteDrawState& previous) const {
        if (!visible && !previous.visible) return true;
        if (dirty) return false;
        if (target != previous.target || visible != previous.visible) return false;
        // Float comparisons: a NaN differs from everything.
        if (position.x != previous.position.x || position.y != previous.position.y) return false;
        if (offset.x != previous.offset.x || offset.y != previous.offset.y) return false;
        if (opacity != previous.opacity) return false;
        if (size.width != previous.size.width || size.height != previous.size.height) return false;
        if (clipEnabled != previous.clipEnabled) return false;
        if (clipEnabled && (clip.left != previous.clip.left || clip.top != previous.clip.top ||
                            clip.right != previous.clip.right || clip.bottom != previous.clip.bottom)) {
            return false;
        }
        if (transformEnabled != previous.transformEnabled) return false;
        // Bit for bit.
        return !transformEnabled || std::memcmp(transform.m, previous.transform.m, sizeof transform.m) == 0;
    }
};
