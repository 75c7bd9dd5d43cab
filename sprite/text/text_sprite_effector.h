// The hook that animates a text sprite's characters instead of the plain
// fade: an attribute may hold one, and each character sprite of that
// attribute hands it its reveal progress once a frame. The engine supplies
// no effector of its own.
#pragma once

#include "kernel/unknown.h"

class KLibTextSpriteContainer;

class KLibTextSpriteEffector : public KLibCounted<IUnknown> {
public:
    // Progress 0.0 (hidden) to 1.0 (fully shown). The effector places and
    // shows the character's glyph sprites itself.
    virtual void Apply(KLibTextSpriteContainer* character, float progress) = 0;

protected:
    KLibTextSpriteEffector() = default;
    ~KLibTextSpriteEffector() override = default;
};
