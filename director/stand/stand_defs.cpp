/*
 * Builds the sprite of a standing picture in steps: find the character's definition, open the
 * picture file it names, then compose the cloth and face. The new sprite goes into out first, so
 * each early exit returns it as far as it has got; only a file that does not open empties out.
 */
#include "director/stand/stand_defs.h"

#include <cstdio>
#include <string>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "kernel/error_reporter.h"
#include "sprite/picture/stx_file.h"
#include "sprite/picture/stx_sprite.h"

namespace {

// The string value at the path, or null when absent or of another kind.
const char* FindText(IKCDBNode* node, const char* path) {
    IKCDBData* data = node ? node->GetData(path) : nullptr;
    if (!data || data->GetType() != CDB_TYPE_STRING) return nullptr;
    return static_cast<IKCDBDataString*>(data)->Get();
}

}  // namespace

ref_ptr<KLibSprite>& LoadStandDefs(ref_ptr<KLibSprite>& out, IKCDBNode* scenarioNode, const char* name,
                                   const char* cloth, std::int32_t face, std::uint32_t tint) {
    const std::string characterName = name ? name : "";
    auto sprite = ref_ptr<KLibStxSprite>::New();
    out = sprite;
    IKCDBNode* definition = scenarioNode ? scenarioNode->FindNode(("stand/" + characterName).c_str()) : nullptr;
    const char* stx = FindText(definition, "stx");
    if (!stx) return out;

    const std::string path = std::string("pic/") + stx;
    auto file = ref_ptr<KLibStxFile>::New();
    if (FAILED(file->Open(path.c_str()))) {
        g_errorReporter.Show("STXファイルがオープンできません(%s)", path.c_str());
        out.Reset();
        return out;
    }
    sprite->SetStxFile(file.Get());

    std::string clothName = cloth ? cloth : "";
    // Without a "default_cloth" text the word "default" itself stays as the cloth name in the
    // face-map path.
    if (clothName == "default")
        if (const char* defaultCloth = FindText(definition, "default_cloth")) clothName = defaultCloth;
    char facePath[32];
    std::snprintf(facePath, sizeof facePath, "/%d", static_cast<int>(face));
    // A definition exists here, since a null one has no "stx". Cloth "a" with face 3 reads
    // "face_map/a/3", and the number stored there, not 3, goes to the sprite.
    IKCDBData* index = definition->GetData(("face_map/" + clothName + facePath).c_str());
    if (!index || index->GetType() != CDB_TYPE_LONG) return out;
    sprite->SetStand(clothName.c_str(), static_cast<IKCDBDataLong*>(index)->Get(), 0, tint);
    return out;
}
