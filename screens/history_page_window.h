// The frame of one entry of the history page list: a zoom button over the
// page picture whose looks, at any size but its cell's, are nine-slice
// pictures of the picture's cells around the "%zoom" borders. The pictures
// are shared through a process-wide cache keyed by the frame's height
// (rounded up to whole "%tile" rows), so every entry of one height shows the
// same set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "ui/zoom_button.h"

// The shared frame pictures: one entry per rounded frame height, element k
// built from pattern cell k (an empty reference where it could not be
// built). Main thread only; entries are added, never replaced.
class AvgHistoryPageFrameCache {
public:
    using Pictures = std::vector<ref_ptr<IKBg>>;

    static AvgHistoryPageFrameCache& Instance();

    // The pictures of the height; null when none were built.
    const Pictures* Find(std::int32_t height) const;
    // Keeps the pictures under the height unless an entry is there already.
    void Add(std::int32_t height, Pictures pictures);
    void Clear() { m_entries.clear(); }
    std::size_t Size() const { return m_entries.size(); }

private:
    std::map<std::int32_t, Pictures> m_entries;
};

class AVGHistoryPageWindow : public AVGZoomButton {
public:
    AVGHistoryPageWindow(IKBg* picture, std::int32_t type, bool fireOnRelease);

    // Sets the size; at cell 0's size the plain cells show, at any other the
    // cached (or newly built) frame pictures of the rounded height.
    void SetSize(std::int32_t width, std::int32_t height) override;

    // A length rounded up to whole tiles, in double precision and kept in
    // the 32-bit range; a tile of 0 or less leaves the length as it is.
    static std::int32_t RoundToTiles(std::int32_t length, std::int32_t tile);
};
