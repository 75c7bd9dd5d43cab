/*
 * Opens a standing-picture archive, reads its description tree, and turns layer nodes of that tree
 * into pictures. Both Open overloads set or clear the name and then run ReadHeader, which replaces
 * the archive and tree that the layer loading works from. LoadLayers finds a layer's node, or
 * hands over to LoadSplitLayer for a colour and mask pair, and both get pixels through
 * KLibStxSprite::LoadBg, which opens the archive member and decodes it with the picture manager.
 * The file's name decides whether that decoding goes through the picture cache.
 */
#include "sprite/picture/stx_file.h"

#include "data/archive.h"
#include "data/cdb_node.h"
#include "data/stream_mng.h"
#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "kernel/error_reporter.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "sprite/picture/stx_sprite.h"

namespace {

constexpr char kBadFileText[] = "stxファイルが異常です";
constexpr char kInfoMember[] = "info";

// A failed creation and a success code without an object both come back as an empty pointer, so
// ReadHeader has just the pointer to test.
template <class T>
ref_ptr<T> CreateByClass(const CLSID& clsid) {
    ref_ptr<T> object;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(clsid, object.GetOutAddress())) || !object) object.Reset();
    return object;
}

// Elements 0 to 3 are the left, top, right and bottom edges, not a position and a size.
KLibRect ReadRect(IKCDBDataLongArray* array) { return KLibRect{array->Get(0), array->Get(1), array->Get(2), array->Get(3)}; }

// The node's "rect" when it is a long array.
bool ReadLayerRect(IKCDBNode* node, KLibRect* out) {
    IKCDBData* rect = node->GetData("rect");
    if (!rect || rect->GetType() != CDB_TYPE_LONG_ARRAY) return false;
    if (out) *out = ReadRect(static_cast<IKCDBDataLongArray*>(rect));
    return true;
}

// A stream over the archive member; empty when it cannot be opened.
ref_ptr<IKStream> OpenArchiveMember(IKArchive& archive, const char* name, HRESULT* result = nullptr) {
    ref_ptr<IKStream> member;
    IKStream* raw = nullptr;
    const HRESULT opened = archive.OpenMember(name, &raw);
    // An open can succeed and still give no stream. The member is then empty while the code says
    // success, so a caller that reports errors has to look at both, as ReadHeader does.
    if (result) *result = opened;
    if (SUCCEEDED(opened) && raw) {
        member.ResetCom(raw);
        // The smart pointer holds its own reference; this gives back the one OpenMember handed
        // out.
        raw->Release();
    }
    return member;
}

bool IsEmptyPicture(IKBg* picture) { return !picture || !picture->GetPixels(); }

// The colour picture's pixels with the mask picture's alpha (0 outside the
// mask), as a new picture with alpha.
ref_ptr<IKBg> MergeColourAndAlpha(IKBg& colour, IKBg& mask) {
    const KLibSize extent = *colour.GetExtent();
    ref_ptr<IKBg> merged;
    if (FAILED(CreateBg(merged, extent.width, extent.height, false, false))) return merged;
    merged->SetAlpha(true);
    merged->Fill(0, nullptr);
    // The alpha this blit leaves does not matter, since the loop below replaces the top byte of
    // every pixel.
    merged->Blt(&colour, 0, 0, 255, nullptr, nullptr, nullptr, 0);
    const KLibSize maskExtent = *mask.GetExtent();
    std::uint32_t* const* rows = merged->GetLines();
    const std::uint32_t* const* maskRows = mask.GetLines();
    for (std::int32_t y = 0; y < extent.height; ++y) {
        std::uint32_t* row = rows[y];
        for (std::int32_t x = 0; x < extent.width; ++x) {
            // The two pictures may differ in size. With a colour picture 100 wide and a mask 80
            // wide, columns 80 to 99 get alpha 0 and the mask's rows are not read past their end.
            const bool inside = maskRows && y < maskExtent.height && x < maskExtent.width;
            const std::uint32_t alpha = inside ? maskRows[y][x] & 0xFF000000u : 0u;
            // Colour 0xFF102030 under mask pixel 0x80FFFFFF becomes 0x80102030.
            row[x] = (row[x] & 0x00FFFFFFu) | alpha;
        }
    }
    return merged;
}

}  // namespace

bool CreateLayerPicture(ref_ptr<IKBg>& out, const KLibRect& rect, bool hasAlpha) {
    out.Reset();
    // The sides are taken in 64 bits because the edges come from file data: left -2147483648 and
    // right 2147483647 give 4294967295, which is then refused, where a 32-bit subtraction would
    // overflow. Past the check both sides fit the casts below.
    const std::int64_t width = static_cast<std::int64_t>(rect.right) - rect.left;
    const std::int64_t height = static_cast<std::int64_t>(rect.bottom) - rect.top;
    if (width < 1 || height < 1 || width > kStxLargestSide || height > kStxLargestSide) return false;
    return SUCCEEDED(CreateBg(out, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), hasAlpha,
                              false));
}

KLibStxFile::KLibStxFile() = default;

KLibStxFile::KLibStxFile(const char* path) { Open(path); }

KLibStxFile::KLibStxFile(IKStream* stream) { Open(stream); }

KLibStxFile::~KLibStxFile() { Close(); }

IKCDBNode* KLibStxFile::GetInfo() const { return m_info.Get(); }

IKArchive* KLibStxFile::GetArchive() const { return m_archive.Get(); }

HRESULT KLibStxFile::Open(const char* path) {
    // The name is set before reading and stays set when opening fails. A null path becomes an
    // empty name, which LoadBg treats as a file without one.
    m_name = path ? path : "";
    ref_ptr<IKStream> stream = OpenStreamByPath(m_name.c_str());
    if (!stream) return E_FAIL;
    return ReadHeader(stream.Get());
}

HRESULT KLibStxFile::Open(IKStream* stream) {
    m_name.clear();
    return ReadHeader(stream);
}

HRESULT KLibStxFile::Close() {
    m_archive.Reset();
    m_info.Reset();
    return S_OK;
}

HRESULT KLibStxFile::ReadHeader(IKStream* stream) {
    // Dropping the old archive and tree first means a failed read cannot leave layers of the
    // previous file reachable. The name and the rectangle are not touched here.
    Close();
    m_archive = CreateByClass<IKArchive>(CLSID_KLibArchive);
    m_info = CreateByClass<IKCDBNode>(CLSID_KLibCDBNode);
    if (!m_archive || !m_info || !stream) return E_FAIL;

    HRESULT result = m_archive->Open(stream);
    if (FAILED(result)) return result;
    ref_ptr<IKStream> member = OpenArchiveMember(*m_archive, kInfoMember, &result);
    // Covers the open that succeeded without a stream, where returning the code alone would report
    // success.
    if (!member) return FAILED(result) ? result : E_FAIL;
    // The tree reader answers the image's size, 0 for a damaged image.
    if (m_info->Load(member.Get()) == 0) return E_FAIL;

    if (!m_info->FindNode("StxInfo")) {
        g_errorReporter.Show("%s", kBadFileText);
        return E_FAIL;
    }
    m_rect = ReadRect(m_info->GetOrCreateLongArray("StxInfo/rect"));
    // The path holds two percent signs: it is a node name, not a format.
    if (IKCDBNode* set = m_info->FindNode("LayerInfo/%%set/0")) {
        const KLibRect rect = ReadRect(set->GetOrCreateLongArray("rect"));
        // A zero width or height keeps the rectangle of StxInfo: (0, 0, 0, 600) is passed over,
        // (0, 0, 800, 600) is taken.
        if (rect.left != rect.right && rect.top != rect.bottom) m_rect = rect;
    }
    return S_OK;
}

// For name "body" and index 0 the halves are "LayerInfo/body$/0" and "LayerInfo/body#/0". The
// result tells whether the colour half is described, not whether a picture was made: without a
// usable mask half the picture output stays as it was, yet the rectangle is still read and the
// answer is true.
bool KLibStxFile::LoadSplitLayer(const std::string& name, std::int32_t index, IKBg** picture, KLibRect* rect) {
    const std::string colourName = name + "$";
    const std::string maskName = name + "#";
    IKCDBNode* colourNode = m_info->FindNode(FormatString("LayerInfo/%s/%d", colourName.c_str(), index).c_str());
    if (!colourNode) return false;
    IKCDBNode* maskNode = m_info->FindNode(FormatString("LayerInfo/%s/%d", maskName.c_str(), index).c_str());
    if (maskNode) {
        ref_ptr<IKBg> colour;
        ref_ptr<IKBg> mask;
        if (KLibStxSprite::LoadBg(this, colourNode, colour, colourName) &&
            KLibStxSprite::LoadBg(this, maskNode, mask, maskName) && !IsEmptyPicture(colour.Get()) &&
            !IsEmptyPicture(mask.Get())) {
            ref_ptr<IKBg> merged = MergeColourAndAlpha(*colour, *mask);
            if (merged && picture) {
                // The output must come in as null or as a reference the caller owns, because a
                // picture already there is released before the new one takes its place.
                if (*picture) (*picture)->Release();
                merged.CopyTo(picture);
            }
        }
    }
    // The colour half alone places the layer; a rectangle on the mask node is not read.
    ReadLayerRect(colourNode, rect);
    return true;
}

HRESULT KLibStxFile::LoadLayers(const char* name, std::int32_t index, IKBg** picture, KLibRect* rect) {
    if (!m_info || !name) return S_OK;
    // A node under the plain name wins; the split halves are tried just when there is none.
    IKCDBNode* node = m_info->FindNode(FormatString("LayerInfo/%s/%d", name, index).c_str());
    if (!node) {
        LoadSplitLayer(name, index, picture, rect);
        return S_OK;
    }
    ref_ptr<IKBg> loaded;
    if (KLibStxSprite::LoadBg(this, node, loaded, name) && picture) {
        if (*picture) (*picture)->Release();
        loaded.CopyTo(picture);
    }
    // Read even if the picture failed to load, so a caller must test the picture and not infer it
    // from a filled rectangle.
    ReadLayerRect(node, rect);
    return S_OK;
}

bool KLibStxSprite::LoadBg(KLibStxFile* file, IKCDBNode* node, ref_ptr<IKBg>& out, const std::string& layerName) {
    if (!file || !node || !file->GetArchive()) return false;
    IKCDBData* filename = node->GetData("filename");
    if (!filename || filename->GetType() != CDB_TYPE_STRING) return false;
    ref_ptr<IKStream> member =
        OpenArchiveMember(*file->GetArchive(), static_cast<IKCDBDataString*>(filename)->Get());
    if (!member) return false;
    // Looked up at each load rather than kept: a composition may run on a
    // list item's worker thread, and the manager locks itself.
    ref_ptr<IKBgMng> manager;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->QueryInstance(IID_IKBgMng, manager.GetOutAddress())) || !manager) return false;
    IKBg* picture = nullptr;
    HRESULT result = E_FAIL;
    if (!file->GetName().empty()) {
        // The halves of a split layer arrive with their suffix in layerName, which gives them
        // separate cache entries: "[a.stx:body$]" and "[a.stx:body#]".
        const std::string key = FormatString("[%s:%s]", file->GetName().c_str(), layerName.c_str());
        result = manager->LoadStreamWithCash(member.Get(), &picture, key.c_str(), 5);
    } else {
        result = manager->LoadStream(member.Get(), &picture);
    }
    if (FAILED(result) || !picture) return false;
    out.ResetCom(picture);
    picture->Release();
    return true;
}
