/*
 * Collects scale, skew, rotation and perspective settings in one Transform and turns them into a
 * single 4x4 matrix. The setters only store values; nothing reaches a sprite until Apply runs,
 * which multiplies the factors in a fixed order and hands over the result. Matrices are in
 * row-vector form, so in a product the left factor acts on a point first. Apply reads the sprite's
 * anchor, and for the screen projection also its position, so a matrix built earlier does not
 * follow later changes of these.
 */
#include "sprite/sprite_matrix.h"

#include <cmath>

#include "kernel/error_reporter.h"
#include "kernel/logical_screen.h"
#include "sprite/sprite.h"

namespace {

KLibMatrix4x4 Scale(float x, float y) {
    KLibMatrix4x4 scale = KLibMatrix4x4::Identity();
    scale.At(0, 0) = x;
    scale.At(1, 1) = y;
    return scale;
}

// Skew along x first, then along y.
KLibMatrix4x4 Skew(float x, float y) {
    // The product of an x skew and a y skew, written out. With x = 2 and y = 3 the point (0, 1)
    // goes to (2, 1) and then to (2, 7), which is the second row: 2 and 1 + 2 * 3.
    KLibMatrix4x4 skew = KLibMatrix4x4::Identity();
    skew.At(0, 1) = y;
    skew.At(1, 0) = x;
    skew.At(1, 1) = 1.0f + x * y;
    return skew;
}

// The perspective divide of projection modes 1 and 2: w = 1 + z / 1000.
KLibMatrix4x4 Perspective() {
    KLibMatrix4x4 perspective = KLibMatrix4x4::Identity();
    // In row-vector form this element feeds z into w: a point at z = 1000 gets w = 2 and is drawn
    // at half its distance from the origin.
    perspective.At(2, 3) = 0.001f;
    return perspective;
}

// A rotation about one axis, row-vector form; an axis other than 'x', 'y' or
// 'z' gives the identity.
KLibMatrix4x4 AxisRotation(char axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    KLibMatrix4x4 r = KLibMatrix4x4::Identity();
    int first = 0;
    int second = 1;
    // Picks the two coordinates that turn; "z" keeps the preset 0 and 1. "y" fills its elements
    // itself, because the shared code below would give its sines the opposite signs.
    switch (axis) {
        case 'x':
            first = 1;
            second = 2;
            break;
        case 'y':
            // Ry: [0][0] = c, [0][2] = -s, [2][0] = s, [2][2] = c.
            r.At(0, 0) = c;
            r.At(0, 2) = -s;
            r.At(2, 0) = s;
            r.At(2, 2) = c;
            return r;
        case 'z':
            break;
        default:
            return r;
    }
    // With "z" and a quarter turn, (1, 0) goes to (0, 1).
    r.At(first, first) = c;
    r.At(first, second) = s;
    r.At(second, first) = -s;
    r.At(second, second) = c;
    return r;
}

bool IsAxis(char letter) { return letter == 'x' || letter == 'y' || letter == 'z'; }

// The matrix being built, with whether it is still the identity: the first
// factor replaces it instead of being multiplied in.
struct Builder {
    // The flag records whether a factor was appended, not whether the matrix equals the identity.
    KLibMatrix4x4 matrix = KLibMatrix4x4::Identity();
    bool identity = true;

    void Append(const KLibMatrix4x4& factor) {
        if (identity) {
            matrix = factor;
            identity = false;
            return;
        }
        KLibMatrix4x4::Multiply(matrix, matrix, factor);
    }
};

}  // namespace

KLibSpriteMatrix::KLibSpriteMatrix() : m_matrix(KLibMatrix4x4::Identity()) {}

void KLibSpriteMatrix::SetScale(float x, float y) {
    m_transform.scaleX = x;
    m_transform.scaleY = y;
}

void KLibSpriteMatrix::SetScale2(float x, float y) {
    m_transform.scale2X = x;
    m_transform.scale2Y = y;
}

// The arguments are stored in another order than they arrive: SetRotation(1, 0, 0) sets angle 3, a
// turn in the screen plane. The axis order has to be cleared, or one left by SetRotationOrder
// would pair these angles with other axes.
void KLibSpriteMatrix::SetRotation(float a, float b, float c) {
    m_transform.angle1 = b;
    m_transform.angle2 = c;
    m_transform.angle3 = a;
    m_transform.axisOrder.clear();
}

// Angles belong to positions in the order, not to letters: "zx" turns by angle 1 about z, then by
// angle 2 about x, and leaves angle 3 out. A null order selects the default one, just as an empty
// one does.
void KLibSpriteMatrix::SetRotationOrder(const char* order, float angle1, float angle2, float angle3) {
    m_transform.angle1 = angle1;
    m_transform.angle2 = angle2;
    m_transform.angle3 = angle3;
    m_transform.axisOrder = order ? order : "";
}

void KLibSpriteMatrix::SetSkew(float x, float y) {
    m_transform.skewX = x;
    m_transform.skewY = y;
}

void KLibSpriteMatrix::perspective(std::int32_t mode, std::int32_t width, std::int32_t height) {
    m_transform.projectionMode = mode;
    // The other modes keep the size stored before.
    if (mode != kProjectionScreen) return;
    if (width == 0 || height == 0) {
        g_errorReporter.Show("KLibSpriteMatrix::perspective: gsmp_screen時のwidth,heightの値が異常です");
    }
    m_transform.projectionWidth = width;
    m_transform.projectionHeight = height;
}

KLibMatrix4x4 KLibSpriteMatrix::BuildRotation() const {
    const Transform& t = m_transform;
    const std::string& order = t.axisOrder;
    if (order.empty()) {
        return KLibMatrix4x4::Product(KLibMatrix4x4::Product(AxisRotation('z', t.angle3), AxisRotation('x', t.angle1)),
                                      AxisRotation('y', t.angle2));
    }
    KLibMatrix4x4 rotation = KLibMatrix4x4::Identity();
    // An order that does not start with an axis letter turns nothing.
    if (!IsAxis(order[0])) return rotation;
    const float angles[3] = {t.angle1, t.angle2, t.angle3};
    rotation = AxisRotation(order[0], angles[0]);
    // Stops at the first letter that is no axis or after three letters, so the index never passes
    // the end of the angles.
    for (std::size_t i = 1; i < 3 && i < order.size() && IsAxis(order[i]); ++i) {
        KLibMatrix4x4::Multiply(rotation, rotation, AxisRotation(order[i], angles[i]));
    }
    return rotation;
}

// Appends the factors in the order they act: scale, skew, rotation, second scale, anchor
// perspective. Each one is skipped while its values are neutral. With a null sprite the matrix is
// still built and kept, but without the anchor and without the screen projection, as both need the
// sprite.
void KLibSpriteMatrix::Apply(KLibSprite* sprite) {
    const Transform& t = m_transform;
    Builder m;
    if (t.scaleX != 1.0f || t.scaleY != 1.0f) m.Append(Scale(t.scaleX, t.scaleY));
    if (t.skewX != 0.0f || t.skewY != 0.0f) m.Append(Skew(t.skewX, t.skewY));
    if (t.angle1 != 0.0f || t.angle2 != 0.0f || t.angle3 != 0.0f) m.Append(BuildRotation());
    if (t.scale2X != 1.0f || t.scale2Y != 1.0f) m.Append(Scale(t.scale2X, t.scale2Y));
    if (t.projectionMode == kProjectionAnchor) m.Append(Perspective());
    if (sprite && !m.identity) {
        // Everything above happens about the anchor point.
        const KLibVector3 anchor = *sprite->GetAnchorPoint();
        // Moves the anchor to the origin, transforms, and moves it back, so the anchor itself
        // stays put. With scale 2 and anchor x = 10, x = 15 becomes 5, then 10, then 20. With no
        // factor appended the two moves would cancel out, hence the identity test above.
        if (anchor.x != 0.0f || anchor.y != 0.0f || anchor.z != 0.0f) {
            const KLibVector3 back{-anchor.x, -anchor.y, -anchor.z};
            m.matrix = KLibMatrix4x4::Product(
                KLibMatrix4x4::Product(KLibMatrix4x4::Translation(back), m.matrix),
                KLibMatrix4x4::Translation(anchor));
        }
    }
    if (sprite && t.projectionMode == kProjectionScreen) {
        // The perspective divide centred on the middle of the logical screen.
        const KLibSize screen = GetLogicalScreenSize();
        const KLibVector3& position = *sprite->GetPositionPtr();
        // Added to a point of the sprite, this gives its place relative to the middle of the
        // screen. On a screen 640 wide, a sprite at x = 420 gets 100; where w is 2, its local x of
        // 0 becomes 100 / 2 - 100 = -50, half way towards the middle. The sprite's own z counts
        // towards the depth too. Since the position is built in, Apply must run again after the
        // sprite moves in this mode.
        const KLibVector3 centre{position.x - static_cast<float>(screen.width / 2),
                                 position.y - static_cast<float>(screen.height / 2), position.z};
        const KLibVector3 back{-centre.x, -centre.y, -centre.z};
        m.matrix = KLibMatrix4x4::Product(
            KLibMatrix4x4::Product(KLibMatrix4x4::Product(m.matrix, KLibMatrix4x4::Translation(centre)),
                                   Perspective()),
            KLibMatrix4x4::Translation(back));
    }
    // The sprite is given the address of the member, not of the local builder, which ends with
    // this call.
    m_matrix = m.matrix;
    if (sprite) sprite->SetMatrix(&m_matrix);
}
