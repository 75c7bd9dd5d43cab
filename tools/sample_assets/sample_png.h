// The generated pictures' descriptions and files: an info tree of pattern
// cells and named layer rectangles, stored in the picture as its "info"
// entry, and the picture written by the engine's PNG saver, which carries
// that entry in its "kinf" chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"

namespace sample_assets {

// A picture's info tree being written.
class PictureInfo {
public:
    PictureInfo();

    // "PgxInfo/width", "PgxInfo/height", "PgxInfo/num": a strip of cells.
    void SetPattern(std::int32_t cellWidth, std::int32_t cellHeight, std::int32_t cells);
    // The layer's next rectangle ("LayerInfo/<name>/<index>", indices from 0)
    // with its option text.
    void AddLayer(const std::string& name, const KLibRect& rect, const std::string& option);

    // Stores the tree as the picture's "info" entry; false when it cannot.
    bool StoreIn(IKBg& picture);

private:
    ref_ptr<IKCDBNode> m_tree;
};

// The picture as a PNG file; empty when it cannot be written.
std::vector<std::uint8_t> EncodePng(IKBg& picture);

}  // namespace sample_assets
