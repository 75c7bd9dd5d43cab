// Standing-picture files: a resource archive whose member "info" is a
// "KSDB" description tree and whose other members are layer pictures. A file
// composes, for a cloth and a face, the body picture and the face frames the
// standing-picture sprite shows.
//
// Description tree (relative to the root of "info"):
//   "StxInfo"                          required; its "rect" is the figure's rectangle
//   "LayerInfo/%%set/0"                optional; a non-degenerate "rect" replaces it
//   "StxInfo/face/<face>"              long: the base the face belongs to
//   "StxInfo/base/<base>/cloth/<name>" string array: element 0 is the body layer
//   "StxInfo/base/<base>/face/<face>"  string array: the face's frame layers
//   "LayerInfo/<layer>/0"              "filename" (archive member), "rect", "option"
//   "LayerInfo/<layer>$/0" and "LayerInfo/<layer>#/0"
//                                      a split layer: colour picture and alpha picture
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

struct IKAlphaMap;
struct IKArchive;
struct IKCDBNode;
struct IKStream;

struct KLibStxFaceLayer {
    ref_ptr<IKBg> picture;
    KLibRect rect;
};

// The result of a composition; plain values, copied whole.
struct KLibStxData {
    KLibRect rect;      // the file's rectangle
    KLibRect bodyRect;  // (0, 0, 0, 0) without a body layer
    ref_ptr<IKBg> body;
    std::vector<KLibStxFaceLayer> faces;
    std::string faceOption;
};

// The largest side of a face patch or a face-only body; layers whose
// rectangle is not a positive size within it count as not loaded.
inline constexpr std::int32_t kStxLargestSide = 16384;

class KLibStxFile final : public KLibCounted<IUnknown> {
public:
    KLibStxFile();
    explicit KLibStxFile(const char* path);
    explicit KLibStxFile(IKStream* stream);
    ~KLibStxFile() override;
    KLibStxFile(const KLibStxFile&) = delete;
    KLibStxFile& operator=(const KLibStxFile&) = delete;

    // Keeps the path as the file's name (the picture cache names its layers
    // by it) and reads the file; E_FAIL when it cannot be opened.
    HRESULT Open(const char* path);
    // Reads a file without a name: its layers bypass the picture cache.
    HRESULT Open(IKStream* stream);
    // Replaces the archive and the tree by new ones and reads the archive's
    // index and its "info" tree: the archive's or tree's failure as it came,
    // E_FAIL with the box "stxファイルが異常です" without "StxInfo".
    HRESULT ReadHeader(IKStream* stream);
    HRESULT Close();

    // Composes the cloth and face: 0, with the record in `out`; 1 when a
    // cloth whose name ends in "#" is not described; E_FAIL otherwise (a
    // closed file, an undescribed face or cloth). `out` is written only on 0.
    // With merge, or for a face of one frame, the first frame is baked into a
    // copy of the body; otherwise each frame becomes a patch with the body
    // under it. "$faceonly$" makes the body from the first frame; a cloth
    // ending in "#" gives body and frames as loaded. Layers that do not load
    // stay empty and the composition goes on.
    HRESULT GetData(const char* cloth, std::int32_t face, KLibStxData* out, bool merge);

    // Loads layer <name>/<index> (or its "$" and "#" halves): the picture
    // when it loads, the rectangle when the layer has one; each output is
    // left as it was otherwise. Always 0.
    HRESULT LoadLayers(const char* name, std::int32_t index, IKBg** picture, KLibRect* rect);

    // The description tree (borrowed), null for a file never read.
    IKCDBNode* GetInfo() const;
    IKArchive* GetArchive() const;
    const KLibRect& GetRect() const { return m_rect; }
    const std::string& GetName() const { return m_name; }

private:
    bool LoadSplitLayer(const std::string& name, std::int32_t index, IKBg** picture, KLibRect* rect);
    // A layer of the composition: empty when it did not load or its
    // rectangle is no usable size.
    KLibStxFaceLayer LoadCompositionLayer(const char* name);

    ref_ptr<IKArchive> m_archive;
    ref_ptr<IKCDBNode> m_info;
    KLibRect m_rect;
    std::string m_name;
};

// A new picture of the rectangle's size; empty (and false) for a size that
// is not positive or larger than kStxLargestSide a side.
bool CreateLayerPicture(ref_ptr<IKBg>& out, const KLibRect& rect, bool hasAlpha);

// Blends the source into the destination weighted by the mask's bytes. The
// three places say where the destination, the mask and the source lie in one
// coordinate space; over the part they share (and their pictures and map
// cover), each of the four bytes becomes d + 2 x floor((s - d) x m / 512),
// limited to 0 ... 255. The mask is read through its own pitch. Always 0.
HRESULT BlendByMask(IKBg* destination, const KLibRect* destinationPlace, IKAlphaMap* mask,
                    const KLibRect* maskPlace, IKBg* source, const KLibRect* sourcePlace);
