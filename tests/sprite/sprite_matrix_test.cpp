// The 4x4 matrix arithmetic and the transform description a sprite applies
// to itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "kernel/logical_screen.h"
#include "platform/message_boxes/message_box.h"
#include "sprite/sprite.h"
#include "sprite/sprite_matrix.h"

namespace {

// Matrix products, inverses and projections are checked first with hand-worked points, then the
// description that builds a sprite's matrix from scale, rotation, skew and perspective. Points are
// row vectors, so translation sits in row 3 and the left factor of a product acts first. A
// description changes nothing on the sprite until Apply, which works from the sprite's anchor at
// that moment; setting a new anchor therefore calls for another Apply.
constexpr float kPi = 3.14159265358979f;

// Stricter than comparing floats: 0.0 and -0.0 count as different, so it suits only results
// reached by the same arithmetic.
bool SameMatrix(const KLibMatrix4x4& a, const KLibMatrix4x4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

void ExpectNear(const KLibMatrix4x4& actual, const KLibMatrix4x4& expected, float tolerance, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << what << " entry " << i;
}

KLibVector3 Through(const KLibMatrix4x4& m, float x, float y, float z = 0.0f) {
    KLibVector3 out;
    KLibMatrix4x4::TransformPoint(out, m, KLibVector3{x, y, z});
    return out;
}

void ExpectPoint(const KLibVector3& p, float x, float y, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-3f) << what;
    EXPECT_NEAR(p.y, y, 1e-3f) << what;
}

// Nothing here rules out a nearly singular matrix; the fixed seed of the caller keeps the sequence
// the same from run to run.
KLibMatrix4x4 RandomMatrix(std::mt19937& random) {
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    KLibMatrix4x4 m;
    for (float& entry : m.m) entry = value(random);
    return m;
}

TEST(Matrix4x4, ProductsActLeftFactorFirstAndMayWriteIntoAnOperand) {
    const KLibMatrix4x4 move = KLibMatrix4x4::Translation(10.0f, 0.0f, 0.0f);
    KLibMatrix4x4 scale = KLibMatrix4x4::Identity();
    scale.At(0, 0) = 2.0f;
    // Moving first gives (1 + 10) * 2 = 22; scaling first gives 1 * 2 + 10 = 12 on the next line.
    ExpectPoint(Through(KLibMatrix4x4::Product(move, scale), 1.0f, 0.0f), 22.0f, 0.0f, "move, then scale");
    ExpectPoint(Through(KLibMatrix4x4::Product(scale, move), 1.0f, 0.0f), 12.0f, 0.0f, "scale, then move");
    KLibMatrix4x4 inPlace = move;
    // Output and left operand are the same object, so Multiply may not overwrite an entry it still
    // has to read.
    KLibMatrix4x4::Multiply(inPlace, inPlace, scale);
    EXPECT_TRUE(SameMatrix(inPlace, KLibMatrix4x4::Product(move, scale)));
}

TEST(Matrix4x4, BothInversesUndoTheMatrix) {
    KLibMatrix4x4 inverse;
    KLibMatrix4x4::Invert(inverse, KLibMatrix4x4::Translation(5.0f, 7.0f, 0.0f));
    ExpectNear(inverse, KLibMatrix4x4::Translation(-5.0f, -7.0f, 0.0f), 1e-6f, "inverse of T(5, 7, 0)");

    std::mt19937 random(26);
    for (int round = 0; round < 20; ++round) {
        const KLibMatrix4x4 m = RandomMatrix(random);
        KLibMatrix4x4 lu;
        KLibMatrix4x4::Invert(lu, m);
        ExpectNear(KLibMatrix4x4::Product(m, lu), KLibMatrix4x4::Identity(), 2e-3f, "LU");
        // InvertCofactor works in place, so it gets a copy and m stays available for the product
        // check.
        KLibMatrix4x4 cofactor = m;
        KLibMatrix4x4::InvertCofactor(cofactor);
        ExpectNear(KLibMatrix4x4::Product(m, cofactor), KLibMatrix4x4::Identity(), 2e-3f, "cofactors");
    }
    EXPECT_EQ(KLibMatrix4x4::Determinant2(1, 2, 3, 4), -2.0f);
    // 2 * (3 - 2) - 0 + 1 * (1 - 3) = 0, a singular case; the next one is -24 + 40 - 15 = 1.
    EXPECT_EQ(KLibMatrix4x4::Determinant3(2, 0, 1, 1, 3, 2, 1, 1, 1), 0.0f);
    EXPECT_EQ(KLibMatrix4x4::Determinant3(1, 2, 3, 0, 1, 4, 5, 6, 0), 1.0f);
}

// The zero matrix: the LU form takes each zero pivot as 1e-20, so its
// inverse is 1e20 times the identity; the cofactors divide 0 by a
// determinant of 0 (NaN). Numbers either way, without a fault.
TEST(Matrix4x4, ASingularMatrixInvertsToNumbersWithoutFaults) {
    KLibMatrix4x4 inverse;
    KLibMatrix4x4::Invert(inverse, KLibMatrix4x4());
    const float tinyPivot = 1e-20f;
    // The expected value is computed in float from the same pivot, so it carries the same rounding
    // and can be compared exactly.
    const float big = 1.0f / tinyPivot;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(inverse.At(i, j), i == j ? big : 0.0f) << i << ", " << j;
    KLibMatrix4x4 zero;
    KLibMatrix4x4::InvertCofactor(zero);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isnan(zero.m[i])) << "entry " << i;
}

TEST(Matrix4x4, TransformPointDividesByW) {
    KLibMatrix4x4 perspective = KLibMatrix4x4::Identity();
    // This entry feeds z into w: at z = 1000, w = 1 + 1000 * 0.001 = 2, and each coordinate is
    // halved.
    perspective.At(2, 3) = 0.001f;
    const KLibVector3 p = Through(perspective, 10.0f, 20.0f, 1000.0f);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
    EXPECT_FLOAT_EQ(p.z, 500.0f);
}

TEST(Matrix4x4, ProjectionsRefuseDegenerateRangesAndLeaveTheOutputAlone) {
    KLibMatrix4x4 out = KLibMatrix4x4::Translation(1.0f, 2.0f, 3.0f);
    const KLibMatrix4x4 before = out;
    // The depth range here is only 0.005, and the next call has an angle of 0.01; either is
    // refused before anything is written to out.
    EXPECT_EQ(KLibMatrix4x4::PerspectiveFov(out, kPi / 2, 1.0f, 1.0f, 1.005f), E_INVALIDARG);
    EXPECT_EQ(KLibMatrix4x4::PerspectiveFov(out, 0.01f, 1.0f, 1.0f, 100.0f), E_INVALIDARG);
    EXPECT_TRUE(SameMatrix(out, before));

    // The cotangent of half the angle is 1, and x is that times 0.5, so the ratio multiplies x
    // rather than dividing it. Depth uses 11 / (11 - 1) = 1.1 and -1 * 1.1, which maps near 1 to 0
    // and far 11 to 1 after the division by w = z.
    ASSERT_EQ(KLibMatrix4x4::PerspectiveFov(out, kPi / 2, 0.5f, 1.0f, 11.0f), S_OK);
    EXPECT_NEAR(out.At(0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(out.At(1, 1), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(out.At(2, 2), 1.1f);
    EXPECT_EQ(out.At(2, 3), 1.0f);
    EXPECT_FLOAT_EQ(out.At(3, 2), -1.1f);
    EXPECT_EQ(out.At(3, 3), 0.0f);

    // Width and height give 2 / 4 and 2 / 8. Depth is scaled by 1 / (3 - 1) and shifted by -0.5,
    // so 1 maps to 0 and 3 to 1; w stays 1.
    ASSERT_EQ(KLibMatrix4x4::Ortho(out, 4.0f, 8.0f, 1.0f, 3.0f), S_OK);
    EXPECT_EQ(out.At(0, 0), 0.5f);
    EXPECT_EQ(out.At(1, 1), 0.25f);
    EXPECT_EQ(out.At(2, 2), 0.5f);
    EXPECT_EQ(out.At(3, 2), -0.5f);
    EXPECT_EQ(out.At(3, 3), 1.0f);
    EXPECT_EQ(out.At(3, 0), 0.0f);
}

// The anchor is left at its default, the middle, so the size given here also fixes the pivot: 200
// by 100 pivots at (100, 50).
ref_ptr<KLibSprite> SizedSprite(std::int32_t width, std::int32_t height) {
    auto sprite = ref_ptr<KLibSprite>::New();
    sprite->SetSize(width, height);
    return sprite;
}

TEST(SpriteMatrix, AFreshDescriptionSetsAnEnabledIdentity) {
    auto sprite = SizedSprite(200, 100);
    // The description is a temporary that is gone by the next line, so the sprite must not depend
    // on it after Apply.
    KLibSpriteMatrix().Apply(sprite.Get());
    ASSERT_NE(sprite->GetMatrix(), nullptr);
    EXPECT_TRUE(SameMatrix(*sprite->GetMatrix(), KLibMatrix4x4::Identity()));
}

TEST(SpriteMatrix, ScalingAndRotationPivotAboutTheAnchor) {
    auto sprite = SizedSprite(200, 100);
    KLibSpriteMatrix zoom;
    zoom.SetScale2(2.0f, 2.0f);
    zoom.Apply(sprite.Get());
    // The pivot is (100, 50): 100 + (0 - 100) * 2 = -100 and 50 + (0 - 50) * 2 = -50.
    ExpectPoint(Through(*sprite->GetMatrix(), 0.0f, 0.0f), -100.0f, -50.0f, "top-left corner");
    ExpectPoint(Through(*sprite->GetMatrix(), 100.0f, 50.0f), 100.0f, 50.0f, "the anchor stays");

    auto square = SizedSprite(100, 100);
    KLibSpriteMatrix turn;
    // The first angle turns about z, taking the x axis to the y axis.
    turn.SetRotation(kPi / 2, 0.0f, 0.0f);
    square->SetAnchorXYZ(0, 0, 0);
    turn.Apply(square.Get());
    ExpectPoint(Through(*square->GetMatrix(), 1.0f, 0.0f), 0.0f, 1.0f, "about the origin");
    // Mode 34 brings the pivot back to the middle, (50, 50). The point (100, 50) lies 50 to its
    // right and turns to 50 further along y, (50, 100).
    square->SetAnchorMode(34);
    turn.Apply(square.Get());
    ExpectPoint(Through(*square->GetMatrix(), 50.0f, 50.0f), 50.0f, 50.0f, "the centre stays");
    ExpectPoint(Through(*square->GetMatrix(), 100.0f, 50.0f), 50.0f, 100.0f, "about the centre");

    // Skew along x, then y.
    KLibSpriteMatrix skew;
    skew.SetSkew(0.5f, 0.0f);
    square->SetAnchorXYZ(0, 0, 0);
    skew.Apply(square.Get());
    // x gains 0.5 * y: 0 + 0.5 * 10 = 5, while y stays 10.
    ExpectPoint(Through(*square->GetMatrix(), 0.0f, 10.0f), 5.0f, 10.0f, "skew");
}

TEST(SpriteMatrix, AxisOrdersPairLettersWithAngles) {
    const float a = 0.3f, b = -0.7f, c = 1.1f;
    auto sprite = SizedSprite(10, 10);
    sprite->SetAnchorXYZ(0, 0, 0);
    KLibSpriteMatrix defaultOrder;
    defaultOrder.SetRotation(a, b, c);
    defaultOrder.Apply(sprite.Get());
    const KLibMatrix4x4 byDefault = *sprite->GetMatrix();
    KLibSpriteMatrix named;
    // Angles go to the letters by position, so "zxy" gives a to z, b to x and c to y. Different
    // angles are used so that a swapped pair would show.
    named.SetRotationOrder("zxy", a, b, c);
    named.Apply(sprite.Get());
    EXPECT_TRUE(SameMatrix(*sprite->GetMatrix(), byDefault)) << "z, x, y is the default order";

    struct Case {
        const char* order;
        bool turnsAboutX;
    };
    // Reading stops at the first letter that is not an axis. In "x y" the blank ends it, or the y
    // turn by 5 would show; "qxy" stops at once and leaves the identity. Angles without a letter
    // are ignored.
    const Case cases[] = {{"x", true}, {"xq", true}, {"x y", true}, {"qxy", false}};
    for (const Case& c2 : cases) {
        KLibSpriteMatrix description;
        description.SetRotationOrder(c2.order, 0.5f, 5.0f, 5.0f);
        description.Apply(sprite.Get());
        KLibMatrix4x4 expected = KLibMatrix4x4::Identity();
        if (c2.turnsAboutX) {
            expected.At(1, 1) = std::cos(0.5f);
            expected.At(1, 2) = std::sin(0.5f);
            expected.At(2, 1) = -std::sin(0.5f);
            expected.At(2, 2) = std::cos(0.5f);
        }
        EXPECT_TRUE(SameMatrix(*sprite->GetMatrix(), expected)) << c2.order;
    }
}

TEST(SpriteMatrix, PerspectiveModesDivideAboutTheAnchorOrTheScreenCentre) {
    auto sprite = SizedSprite(0, 0);
    sprite->SetAnchorXYZ(0, 0, 0);
    KLibSpriteMatrix anchored;
    anchored.perspective(KLibSpriteMatrix::kProjectionAnchor, 0, 0);
    anchored.Apply(sprite.Get());
    // The depth term makes w = 1 + 1000 * 0.001 = 2, halving the distance to the anchor at the
    // origin. This mode needs no screen size, so zeros are passed.
    ExpectPoint(Through(*sprite->GetMatrix(), 10.0f, 20.0f, 1000.0f), 5.0f, 10.0f, "mode 1");

    // Mode 2: a point at depth 1000 is halfway to the middle of the screen.
    SetLogicalScreenSizeForTesting(KLibSize{200, 100});
    sprite->SetPosition(KLibVector3{150.0f, 80.0f, 0.0f});
    KLibSpriteMatrix screen;
    screen.perspective(KLibSpriteMatrix::kProjectionScreen, 200, 100);
    screen.Apply(sprite.Get());
    // The perspective about the screen needs the sprite's position, so the point goes through the
    // updated draw state: local (10, 0) lies at (160, 80), and halfway to the middle (100, 50) is
    // (130, 65).
    sprite->UpdateDrawState(nullptr, nullptr);
    ExpectPoint(Through(sprite->GetDrawState()->transform, 10.0f, 0.0f, 1000.0f), 130.0f, 65.0f, "mode 2");
    // The logical size is shared by the whole process, so it is put back to empty for later tests.
    SetLogicalScreenSizeForTesting(KLibSize{});
}

TEST(SpriteMatrix, AScreenPerspectiveWithoutASizeShowsTheErrorBoxAndGoesOn) {
    // The list of recorded boxes is shared too; without clearing it, a box from an earlier test
    // would upset the count.
    platform::ClearRecordedMessageBoxes();
    KLibSpriteMatrix description;
    description.perspective(KLibSpriteMatrix::kProjectionScreen, 0, 100);
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "KLibSpriteMatrix::perspective: gsmp_screen時のwidth,heightの値が異常です");
    // The width of 0 is reported but does not stop the call: the mode and the height are stored
    // all the same.
    EXPECT_EQ(description.GetTransform().projectionMode, KLibSpriteMatrix::kProjectionScreen);
    EXPECT_EQ(description.GetTransform().projectionHeight, 100);

    description.perspective(KLibSpriteMatrix::kProjectionAnchor, 5, 5);
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(description.GetTransform().projectionHeight, 100) << "other modes keep the size";
}

TEST(SpriteMatrix, AssigningAFreshDescriptionResetsTheValues) {
    KLibSpriteMatrix description;
    description.SetScale(3.0f, 4.0f);
    description.SetRotationOrder("yx", 1.0f, 2.0f, 3.0f);
    // A null sprite is accepted here.
    description.Apply(nullptr);
    description = KLibSpriteMatrix();
    EXPECT_EQ(description.GetTransform().scaleX, 1.0f);
    EXPECT_TRUE(description.GetTransform().axisOrder.empty());
    // The assignment has to replace the computed matrix as well as the settings it was made from.
    EXPECT_TRUE(SameMatrix(description.GetMatrix(), KLibMatrix4x4::Identity()));
}

}  // namespace
