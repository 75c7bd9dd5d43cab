// Standing-picture files whose description tree ("info", a "KSDB" image) is
// the input: the harness packs it with three fixed layer members (two small
// PNG pictures and one that decodes to nothing) into an archive, reads the
// header, and composes every cloth of every base for every face it lists,
// with and without merge, and the special cloths "$faceonly$" and "x#".
//
// What a run may cost is kept to what the tree's paths need: the members are
// stored deflated (an enciphered member makes a key schedule at every open,
// which the archive targets cover), a tree whose layer rectangles declare
// more than kStxFuzzLayerPixelsMax pixels is read but not composed (a patch
// is made at the declared size, up to the reader's own 16384 a side), and at
// most kStxFuzzMostCompositions compositions are made.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/archive_creator.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "image/bg_codec.h"
#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "sprite/picture/stx_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kLargestTree = 1 << 20;
constexpr int kMostNames = 8;
constexpr std::int64_t kStxFuzzLayerPixelsMax = 256 * 256;
constexpr int kStxFuzzMostCompositions = 64;
constexpr std::size_t kStxFuzzMostNodesWalked = 4096;

struct Member {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> PngOf(std::int32_t width, std::int32_t height, bool alpha, std::uint32_t pixel) {
    ref_ptr<IKBg> picture;
    CreateBg(picture, width, height, alpha, false);
    picture->Fill(pixel, nullptr);
    ref_ptr<IKBgSaver> saver;
    GetInterfaceMng()->CreateInstance(CLSID_KLibPNGSaver, saver.GetOutAddress());
    auto stream = ref_ptr<KLibMemStream>::New();
    if (saver) saver->Save(stream.Get(), picture.Get(), nullptr);
    std::vector<std::uint8_t> bytes(stream->GetSize());
    stream->Seek(0);
    stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

std::vector<Member>& Members() {
    static std::vector<Member> members;
    return members;
}

// Up to kMostNames child names of the node at the path.
std::vector<std::string> ChildNames(IKCDBNode* root, const std::string& path) {
    std::vector<std::string> names;
    IKCDBNode* node = root->FindNode(path.c_str());
    if (!node) return names;
    node->ForEachNodeWhile([&](IKCDBNode* child) {
        names.push_back(child->GetName());
        return names.size() < kMostNames;
    });
    return names;
}

std::vector<std::string> ValueNames(IKCDBNode* root, const std::string& path) {
    std::vector<std::string> names;
    IKCDBNode* node = root->FindNode(path.c_str());
    if (!node) return names;
    node->ForEachDataWhile([&](IKCDBData* value) {
        names.push_back(value->GetName());
        return names.size() < kMostNames;
    });
    return names;
}

// Whether a "rect" below the layer descriptions declares more pixels than a
// run may compose; a tree too large to walk counts as such.
bool DeclaresLargeLayers(IKCDBNode* info) {
    IKCDBNode* layers = info->FindNode("LayerInfo");
    if (!layers) return false;
    std::vector<IKCDBNode*> nodes = {layers};
    bool large = false;
    for (std::size_t i = 0; i < nodes.size() && !large; ++i) {
        if (nodes.size() > kStxFuzzMostNodesWalked) return true;
        IKCDBData* rect = nodes[i]->GetData("rect");
        if (rect && rect->GetType() == CDB_TYPE_LONG_ARRAY) {
            auto* values = static_cast<IKCDBDataLongArray*>(rect);
            const std::int64_t width = std::int64_t{values->Get(2)} - values->Get(0);
            const std::int64_t height = std::int64_t{values->Get(3)} - values->Get(1);
            large = width > 0 && height > 0 && width * height > kStxFuzzLayerPixelsMax;
        }
        nodes[i]->ForEachNode([&nodes](IKCDBNode* child) { nodes.push_back(child); });
    }
    return large;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    ref_ptr<IKBgMng> pictures;
    GetInterfaceMng()->CreateInstance(CLSID_KLibBgMng, pictures.GetOutAddress());
    GetInterfaceMng()->RegisterInstance(IID_IKBgMng, pictures.Get());
    Members() = {{"a.png", PngOf(4, 4, true, 0x80FF8040u)},
                 {"b.png", PngOf(3, 2, false, 0xFF2040C0u)},
                 {"c.png", std::vector<std::uint8_t>(64, 0x89)}};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A header that cannot be read shows a box.
    const ForgetBoxesAtRunEnd forgetBoxes;
    if (size > kLargestTree) return 0;
    auto archive = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
    creator->Begin(archive.Get(), nullptr, 0);
    creator->AddMemory("info", data, static_cast<std::uint32_t>(size), kArchiveModeDeflate);
    for (const Member& member : Members())
        creator->AddMemory(member.name, member.bytes.data(), static_cast<std::uint32_t>(member.bytes.size()),
                           kArchiveModeDeflate);
    if (creator->Finish(nullptr) != S_OK) return 0;
    archive->Seek(0);

    auto file = ref_ptr<KLibStxFile>::New();
    if (file->Open(archive.Get()) != S_OK) return 0;
    IKCDBNode* info = file->GetInfo();
    if (DeclaresLargeLayers(info)) return 0;
    std::vector<std::string> cloths{"$faceonly$", "x#"};
    for (const std::string& base : ChildNames(info, "StxInfo/base"))
        for (const std::string& cloth : ValueNames(info, "StxInfo/base/" + base + "/cloth")) cloths.push_back(cloth);
    std::vector<std::int32_t> faces{0};
    for (const std::string& face : ValueNames(info, "StxInfo/face")) faces.push_back(DecimalValue(face));
    int compositions = 0;
    for (const std::string& cloth : cloths) {
        for (const std::int32_t face : faces) {
            for (const bool merge : {false, true}) {
                if (++compositions > kStxFuzzMostCompositions) return 0;
                KLibStxData out;
                file->GetData(cloth.c_str(), face, &out, merge);
            }
        }
    }
    return 0;
}
