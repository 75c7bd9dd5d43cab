// The layered description a picture carries in its info tree: pattern cells
// ("PgxInfo/width", "PgxInfo/height", "PgxInfo/num": equally sized cells side
// by side from the left edge) and named layers ("LayerInfo/<name>/<i>", each
// with a "rect" of four longs and an "option" text).
//
// KLibBgInfo is a view made on the stack for a few look-ups; it keeps the
// picture's info node alive meanwhile. The reads marked get-or-create add an
// absent value to the picture's tree (0 or the empty text), as the engine's
// pictures have always been read.
#pragma once

#include <cstdint>
#include <string>

#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

struct IKCDBNode;

class KLibBgInfo : public KLibObject {
public:
    // A null picture gives a view without info tree over a 0 x 0 rectangle.
    explicit KLibBgInfo(IKBg* picture);
    ~KLibBgInfo() override;
    KLibBgInfo(const KLibBgInfo&) = delete;
    KLibBgInfo& operator=(const KLibBgInfo&) = delete;

    // How many rectangles the layer has: indices 0, 1, ... up to the first
    // missing one. 0 without info tree or layer.
    std::int32_t GetLayerCount(const char* name);
    // The layer rectangle's "rect" when it is a long array; otherwise E_FAIL
    // and `out` untouched.
    HRESULT GetLayerRect(const char* name, std::int32_t index, KLibRect* out);
    // The rectangle's "option" text (get-or-create); null without info tree
    // or rectangle node. Borrowed from the tree.
    const char* GetLayerOption(const char* name, std::int32_t index);
    // The index of the layer's rectangle whose option equals the text exactly;
    // with several, the last visited; -1 when none does.
    std::int32_t FindLayerByOption(const char* name, const std::string& option);
    // "PgxInfo/num", or 1 without info tree or for a value below 1.
    std::int32_t GetPatternCount();
    // The cell's rectangle (get-or-create reads): the picture's rectangle
    // without info tree or with fewer than one cell; the cell number is
    // clamped at the upper end only.
    HRESULT GetPatternRect(std::int32_t cell, KLibRect* out);

private:
    ref_ptr<IKCDBNode> m_info;
    KLibRect m_rect;
};

std::int32_t GetBgLayerCount(IKBg* picture, const char* name);
HRESULT GetBgLayerRect(IKBg* picture, const char* name, std::int32_t index, KLibRect* out);

// The node path of a layer rectangle, "LayerInfo/<name>/<index>"; the name is
// an argument, never a format.
std::string LayerNodePath(const char* name, std::int32_t index);

// A pattern cell's rectangle (w x i, 0, w x (i + 1), h), saturated to the
// 32-bit range.
KLibRect PatternCellRect(std::int32_t width, std::int32_t height, std::int32_t index);
