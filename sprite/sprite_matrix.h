// A sprite's transform description: scale, skew, rotation, a second scale and
// an optional perspective, turned into the sprite's own 4x4 transform about
// its anchor point by Apply. Owners reset it by assigning a fresh one, set its
// values and apply it again whenever they (or the sprite's size or anchor)
// change.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/unknown.h"
#include "sprite/matrix4x4.h"

class KLibSprite;

class KLibSpriteMatrix : public KLibObject {
public:
    // Projection modes.
    static constexpr std::int32_t kProjectionNone = 0;
    // Perspective about the sprite's anchor: w = 1 + z / 1000.
    static constexpr std::int32_t kProjectionAnchor = 1;
    // gsmp_screen: the same perspective about the centre of the logical screen.
    static constexpr std::int32_t kProjectionScreen = 2;

    struct Transform {
        // Radians. With the default (empty) axis order angle 3 turns in the
        // screen plane, angle 1 about x and angle 2 about y.
        float angle1 = 0.0f;
        float angle2 = 0.0f;
        float angle3 = 0.0f;
        // Before the rotation.
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        // After the rotation.
        float scale2X = 1.0f;
        float scale2Y = 1.0f;
        // After the first scale: along x first, then along y.
        float skewX = 0.0f;
        float skewY = 0.0f;
        std::int32_t projectionMode = kProjectionNone;
        std::int32_t projectionWidth = 0;
        std::int32_t projectionHeight = 0;
        // Letters "x", "y", "z" pairing with angles 1, 2, 3; empty: the
        // default order z (angle 3), x (angle 1), y (angle 2).
        std::string axisOrder;
    };

    KLibSpriteMatrix();
    KLibSpriteMatrix(const KLibSpriteMatrix& other) = default;
    KLibSpriteMatrix& operator=(const KLibSpriteMatrix& other) = default;
    ~KLibSpriteMatrix() override = default;

    void SetScale(float x, float y);
    void SetScale2(float x, float y);
    // Angle 3 <- a (screen plane), angle 1 <- b (about x), angle 2 <- c
    // (about y); the axis order becomes the default.
    void SetRotation(float a, float b, float c);
    void SetRotationOrder(const char* order, float angle1, float angle2, float angle3);
    void SetSkew(float x, float y);
    // Stores the mode; mode 2 also stores the size, and shows an error box
    // first when either is 0.
    void perspective(std::int32_t mode, std::int32_t width, std::int32_t height);
    // Builds the transform, keeps it and sets it as the sprite's own
    // transform (enabled, also when it is the identity).
    void Apply(KLibSprite* sprite);

    const Transform& GetTransform() const { return m_transform; }
    // The result of the last Apply; the identity before.
    const KLibMatrix4x4& GetMatrix() const { return m_matrix; }

private:
    KLibMatrix4x4 BuildRotation() const;

    Transform m_transform;
    KLibMatrix4x4 m_matrix;
};
