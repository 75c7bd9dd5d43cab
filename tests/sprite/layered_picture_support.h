// Pictures with info trees for the sprite tests: pattern cells, layer
// rectangles and options written straight into a picture's info node.
#pragma once

#include <cstdint>
#include <string>

#include "data/cdb_node.h"
#include "tests/image/picture_test_support.h"

// The picture's info node, made empty first when it has none.
inline IKCDBNode& InfoOf(IKBg& picture) {
    if (!picture.GetInfoNode()) picture.SetInfo("info", nullptr);
    return *picture.GetInfoNode();
}

inline void SetLayerRect(IKBg& picture, const std::string& layerPath, const KLibRect& rect) {
    IKCDBDataLongArray* array = InfoOf(picture).GetOrCreateLongArray((layerPath + "/rect").c_str());
    array->Set(rect.left, 0);
    array->Set(rect.top, 1);
    array->Set(rect.right, 2);
    array->Set(rect.bottom, 3);
}

inline void SetPattern(IKBg& picture, std::int32_t width, std::int32_t height, std::int32_t num) {
    IKCDBNode& info = InfoOf(picture);
    info.SetLong("PgxInfo/width", width);
    info.SetLong("PgxInfo/height", height);
    info.SetLong("PgxInfo/num", num);
}

// Every pixel a different opaque colour from its coordinates.
inline std::uint32_t Gradient(std::int32_t x, std::int32_t y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x & 0xFF) << 16 | static_cast<std::uint32_t>(y & 0xFF) << 8 |
           static_cast<std::uint32_t>((x * 7 + y * 13) & 0xFF);
}

// Both support headers give it; a test may include both.
#ifndef SPRITE_TESTS_SAME_RECT
#define SPRITE_TESTS_SAME_RECT
inline bool SameRect(const KLibRect& a, const KLibRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
#endif

inline std::string RectText(const KLibRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

#define EXPECT_RECT(actual, expected) EXPECT_EQ(RectText(actual), RectText(expected))
