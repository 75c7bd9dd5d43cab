// The draw state of a sprite: what the owner asks for (relative to the
// parent), and the world state the frame computes from it once per frame.
// Plain value records: copying one copies the whole state.
#pragma once

#include <cstdint>

#include "kernel/rect.h"

struct IKDrawTarget;

struct KLibVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Sixteen floats, row-major; points are row vectors (p x M), so the
// translation stands in the fourth row.
struct KLibMatrix4x4 {
    float m[16] = {};
};

struct KLibSpriteDrawState {
    // The target the world state was computed for this frame; always null in
    // the requested state. Borrowed.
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
};
