/*
 * Builds the archive in memory in two passes. MakeHanaStx first fills a description tree and,
 * layer by layer, a list of PNG members; Pack then serialises the tree as the member "info" and
 * writes it ahead of the pictures. AddLayer writes to the tree as well as to the member list, so
 * Pack has to come last. Helpers report failure by an empty vector or false, and MakeHanaStx
 * passes it on as an empty result instead of a partial archive.
 */
#include "tools/sample_assets/sample_stand.h"

#include <string>

#include "data/archive_creator.h"
#include "data/archive_format.h"
#include "data/buffer.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

// The archive writer stamps the time of writing into the header; the
// generator's media are the same bytes on every run, so the stamp is fixed
// (2026-01-01 00:00 UTC as a file time).
constexpr std::uint64_t kStandFileTimeStamp = 134116992000000000ull;

// One file to be packed: the name it gets inside the archive and its finished content.
struct Member {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Gives both the tree's "filename" entry and the archive member their name, so the two cannot
// drift apart; "face2" becomes "face2.png".
std::string MemberOf(const StandLayerPicture& layer) { return std::string(layer.name) + ".png"; }

// Draws the layer at its own size, not the figure's: a body is 1160 - 760 = 400 wide and 1080 -
// 180 = 900 high. An empty result stands for failure, which AddLayer checks.
std::vector<std::uint8_t> DrawLayerPng(const StandLayerPicture& layer) {
    IKInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<IKBg> picture;
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture.IsValid()) return {};
    const std::int32_t width = layer.rect.right - layer.rect.left;
    const std::int32_t height = layer.rect.bottom - layer.rect.top;
    if (FAILED(picture->Create(width, height, true, false))) return {};
    // x and y count from the layer's corner, as the marker does. The body's badge at (240, 300)
    // thus appears at (1000, 480) in the figure, once the rectangle's offset of (760, 180) is
    // added.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) picture->GetLines()[y][x] = StandLayerColourAt(layer, x, y);
    return EncodePng(*picture);
}

// Stores a rectangle as four longs in the order left, top, right, bottom; a reader has to use the
// same indices.
void SetRect(IKCDBNode& tree, const std::string& path, const KLibRect& rect) {
    IKCDBDataLongArray* values = tree.GetOrCreateLongArray(path.c_str());
    values->Set(rect.left, 0);
    values->Set(rect.top, 1);
    values->Set(rect.right, 2);
    values->Set(rect.bottom, 3);
}

// The layer's entry in the tree and its picture among the members.
bool AddLayer(IKCDBNode& tree, std::vector<Member>& members, const StandLayerPicture& layer) {
    // The paths are built from the layer's name, for example "LayerInfo/face2/0/filename", so two
    // layers of one name would write to the same entry.
    const std::string entry = std::string("LayerInfo/") + layer.name + "/0";
    tree.SetString(entry + "/filename", MemberOf(layer));
    SetRect(tree, entry + "/rect", layer.rect);
    tree.SetString(entry + "/option", layer.option);
    members.push_back({MemberOf(layer), DrawLayerPng(layer)});
    // The member is appended even when drawing failed; the caller must drop the whole list on
    // false.
    return !members.back().bytes.empty();
}

// Registers the face number under "StxInfo/face" and lists its frames under base 1. The frames'
// order in the vector becomes their index: for face 1 these are 0 open, 1 half and 2 closed.
void AddFace(IKCDBNode& tree, std::int32_t face, const std::vector<const StandLayerPicture*>& frames) {
    tree.SetLong("StxInfo/face/" + std::to_string(face), 1);
    const std::string path = "StxInfo/base/1/face/" + std::to_string(face);
    for (std::size_t i = 0; i < frames.size(); ++i)
        tree.SetStringAt(path, frames[i]->name, static_cast<std::int32_t>(i));
}

// Writes the archive to a memory stream, reads it back and then patches the header. The tree must
// be complete on entry, since it is serialised in the first step.
std::vector<std::uint8_t> Pack(IKCDBNode& tree, const std::vector<Member>& members) {
    IKBuffer* image = nullptr;
    if (tree.SaveToBuffer(&image) == 0 || !image) return {};
    // held keeps the buffer alive until its bytes have been added below; the plain pointer's own
    // reference is given up here.
    ref_ptr<IKBuffer> held;
    held.ResetCom(image);
    image->Release();

    auto output = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
    if (!creator || FAILED(creator->Begin(output.Get(), nullptr, 0))) return {};
    if (FAILED(creator->AddMemory("info", held->GetPointer(), held->GetSize(), kArchiveModeByExtension))) return {};
    for (const Member& member : members)
        if (FAILED(creator->AddMemory(member.name.c_str(), member.bytes.data(),
                                      static_cast<std::uint32_t>(member.bytes.size()), kArchiveModeByExtension)))
            return {};
    if (FAILED(creator->Finish(nullptr))) return {};
    std::vector<std::uint8_t> bytes(output->GetSize());
    // The stream stands at its end after writing, so it has to be rewound before the read; a short
    // read counts as failure.
    output->Seek(0);
    if (output->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    // The size is checked before the header is decoded, so that LoadArchiveHeader does not read
    // past the end of the bytes.
    if (bytes.size() < kArchiveHeaderSize110) return {};
    KLibArchiveHeader header = LoadArchiveHeader(bytes.data(), kArchiveHeaderSize110);
    // The stamp can only be replaced after Finish, once the header is in the bytes; the header is
    // loaded, changed in this one field and stored back in place.
    header.timeStamp = kStandFileTimeStamp;
    StoreArchiveHeader(header, kArchiveVersion110, bytes.data());
    return bytes;
}

}  // namespace

// Cloths and faces refer to layers by name, and those names must match the ones AddLayer registers
// below. A new face therefore needs both an AddFace call and a place in the layer list.
std::vector<std::uint8_t> MakeHanaStx() {
    auto tree = ref_ptr<KLibCDBNode>::New();
    SetRect(*tree, "StxInfo/rect", kHanaFigureRect);
    tree->SetStringAt("StxInfo/base/1/cloth/制服", kHanaBodySeifuku.name, 0);
    tree->SetStringAt("StxInfo/base/1/cloth/私服", kHanaBodyShifuku.name, 0);
    // The history thumbnails ask for the cloth's name with "#"; they draw the
    // same bodies.
    tree->SetStringAt("StxInfo/base/1/cloth/制服#", kHanaBodySeifuku.name, 0);
    tree->SetStringAt("StxInfo/base/1/cloth/私服#", kHanaBodyShifuku.name, 0);
    AddFace(*tree, 1, {&kHanaFace1Frames[0], &kHanaFace1Frames[1], &kHanaFace1Frames[2]});
    AddFace(*tree, 2, {&kHanaFace2});
    AddFace(*tree, 3, {&kHanaFace3});
    AddFace(*tree, 5, {&kHanaFace5});

    std::vector<Member> members;
    // The first layer that cannot be drawn ends the work with an empty result.
    for (const StandLayerPicture* layer :
         {&kHanaBodySeifuku, &kHanaBodyShifuku, &kHanaFace1Frames[0], &kHanaFace1Frames[1], &kHanaFace1Frames[2],
          &kHanaFace2, &kHanaFace3, &kHanaFace5})
        if (!AddLayer(*tree, members, *layer)) return {};
    return Pack(*tree, members);
}

}  // namespace sample_assets
