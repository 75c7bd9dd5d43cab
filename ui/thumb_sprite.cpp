/*
 * Builds a saved page's thumbnail by decoding its JPEG capture, resizing it and painting a cover
 * and the stands over it. Setup supplies the size, stream and stand records; CreatePicture needs
 * that size, and LoadFromStream and Compose do nothing until the picture exists. Compose paints on
 * what LoadFromStream filled in, so it has to come last, and it then hands the picture to the
 * child sprite. Results of stand checks go into a table shared by all thumbnails.
 */
#include "ui/thumb_sprite.h"

#include <set>
#include <utility>

#include "data/cdb_node.h"
#include "data/stream.h"
#include "image/bg_codec.h"
#include "image/bg_helpers.h"
#include "image/lanczos_resize.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/numeric.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "scenario/save_file_info.h"
#include "scenario/sc_player.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/picture/stx_file.h"
#include "scenario/scenario_player.h"
#include "ui/stand_check_table.h"

namespace {

// The flags the widgets load their pictures with.
constexpr std::int32_t kLoadFlags = 5;

// The text value at the path, or null when there is none or it is of another
// kind. Reading never changes the tree (it may be the scenario's, or a save's).
const char* StringAt(IKCDBNode& node, const std::string& path) {
    IKCDBData* data = GetStringDataByPath(&node, path.c_str());
    return data ? static_cast<IKCDBDataString*>(data)->Get() : nullptr;
}

// An absent value and one of another kind both read as 0, so a stand stored without x and y is
// placed from the screen origin.
std::int32_t LongAt(IKCDBNode& node, const std::string& path) {
    IKCDBData* data = node.GetData(path.c_str());
    if (!data || data->GetType() != CDB_TYPE_LONG) return 0;
    return static_cast<IKCDBDataLong*>(data)->Get();
}

IKCDBNode* ScenarioNode() {
    IKScPlayer* player = GetScenarioPlayer();
    return player ? player->GetScenarioNode() : nullptr;
}

// The face numbers of every cloth of the stand's face map, ascending.
std::set<std::int32_t> FaceNumbers(IKCDBNode& scenario, const std::string& stand) {
    // The set sorts and merges the numbers of all clothes: one cloth with 3 and 1 and another with
    // 3 and 2 give 1, 2, 3.
    std::set<std::int32_t> faces;
    IKCDBNode* map = scenario.GetOrCreateNode(("stand/" + stand + "/face_map").c_str());
    if (!map) return faces;
    std::set<std::string> clothes;
    map->ForEachNode([&clothes](IKCDBNode* child) { clothes.insert(child->GetName()); });
    for (const std::string& cloth : clothes) {
        IKCDBNode* node = map->FindChild(cloth.c_str());
        if (!node) continue;
        node->ForEachData([&faces](IKCDBData* value) {
            if (value->GetType() == CDB_TYPE_LONG) faces.insert(static_cast<IKCDBDataLong*>(value)->Get());
        });
    }
    return faces;
}

// The stand picture of the cloth (as loaded, marked with "#") and face, or
// false when it does not compose or gives no picture.
bool ComposeStand(KLibStxFile& file, const std::string& cloth, std::int32_t face, KLibStxData& out) {
    return file.GetData((cloth + "#").c_str(), face, &out, true) == S_OK && out.body.IsValid();
}

}  // namespace

AvgThumbSprite::AvgThumbSprite() : m_display(ref_ptr<KLibSpriteBg>::New()) { AddChild(m_display.Get(), 0); }

AvgThumbSprite::~AvgThumbSprite() = default;

KLibSpriteBg* AvgThumbSprite::GetDisplaySprite() const { return m_display.Get(); }

void AvgThumbSprite::Setup(std::int32_t width, std::int32_t height, IKStream* stream, IKCDBNode* info) {
    m_width = width;
    m_height = height;
    if (stream) m_stream.ResetCom(stream);
    if (!info) return;
    IKCDBDataLong* eventPicture = info->GetOrCreateLong("plane/cg/no");
    m_eventPicture = eventPicture ? eventPicture->Get() : 0;
    ReadStands(*info);
}

// Records are appended and never cleared, so calling Setup twice with the same node would list,
// and draw, each stand twice. Their order is the drawing order: a later stand goes over an earlier
// one where they overlap.
void AvgThumbSprite::ReadStands(IKCDBNode& info) {
    IKCDBNode* stands = info.FindNode("history/thumbnail/stand");
    if (!stands) return;
    stands->ForEachNode([this](IKCDBNode* child) {
        const char* name = child->GetName();
        if (!name || !*name) return;
        StandRecord record;
        record.name = name;
        const char* cloth = StringAt(*child, "cloth");
        record.cloth = cloth ? cloth : "";
        record.face = LongAt(*child, "face");
        record.x = LongAt(*child, "x");
        record.y = LongAt(*child, "y");
        m_stands.push_back(std::move(record));
    });
}

void AvgThumbSprite::CreatePicture() {
    ref_ptr<IKBg> picture;
    CreateBg(picture, m_width, m_height, false, false);
    m_picture = picture;
}

void AvgThumbSprite::LoadFromStream() {
    if (!m_stream || !m_picture) return;
    ref_ptr<IKBg> decoded;
    if (FAILED(DecodeStream(m_stream.Get(), decoded))) return;
    LanczosResize(decoded.Get(), m_picture.Get());
}

HRESULT AvgThumbSprite::DecodeStream(IKStream* stream, ref_ptr<IKBg>& out) {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!stream || !mng) return E_FAIL;
    ref_ptr<IKBgLoader> loader;
    if (FAILED(mng->CreateInstance(CLSID_KLibJPEGLoader, loader.GetOutAddress())) || !loader) return E_FAIL;
    // The stream may have been read before, and CanLoad may move its position, so each of the two
    // calls starts from the beginning.
    stream->Seek(0);
    if (FAILED(loader->CanLoad(stream))) return E_FAIL;
    stream->Seek(0);
    IKBg* loaded = nullptr;
    if (FAILED(loader->Load(stream, &loaded, false)) || !loaded) return E_FAIL;
    out.ResetCom(loaded);
    // The reference from Load is given up only after out holds the picture; released first, the
    // picture could be gone before out had it.
    loaded->Release();
    return S_OK;
}

void AvgThumbSprite::Compose() {
    if (!m_picture) return;
    std::int32_t width = 0;
    std::int32_t height = 0;
    m_picture->GetSize(&width, &height);
    if (width == 0 || height == 0) return;
    // Without a scenario tree the corrections are skipped but the plain capture is still shown.
    // The cover goes first because it fills the whole picture and would hide stands drawn before
    // it.
    if (IKCDBNode* scenario = ScenarioNode()) {
        DrawCover(*scenario);
        const std::int32_t screenWidth = GetLogicalScreenSize().width;
        // Without a logical screen there is no scale to place the stands by.
        if (screenWidth > 0) {
            // A thumbnail 320 wide on a 1280 wide screen gives 0.25. The same factor serves both
            // axes, so heights are scaled by the width ratio too.
            const double scale = static_cast<double>(width) / screenWidth;
            for (const StandRecord& stand : m_stands) DrawStand(*scenario, stand, scale);
        }
    }
    ShowPicture();
}

void AvgThumbSprite::ShowPicture() { m_display->SetBg(m_picture.Get()); }

void AvgThumbSprite::DrawCover(IKCDBNode& scenario) {
    if (m_eventPicture == 0) return;
    // Event picture 12 looks up "cg/12/conceal"; the text found there names a picture below
    // "pic/". No text means no cover is drawn.
    const char* cover = StringAt(scenario, FormatString("cg/%d/conceal", m_eventPicture));
    if (!cover || !*cover) return;
    ref_ptr<IKBg> picture = LoadBg(FormatString("pic/%s", cover).c_str(), kLoadFlags);
    if (!picture) return;
    std::int32_t width = 0;
    std::int32_t height = 0;
    m_picture->GetSize(&width, &height);
    const KLibSize size{width, height};
    m_picture->Blt(picture.Get(), 0, 0, 255, nullptr, &size, nullptr, kBltNormal);
}

void AvgThumbSprite::DrawStand(IKCDBNode& scenario, const StandRecord& stand, double scale) {
    IKCDBNode* node = scenario.FindNode(("stand/" + stand.name).c_str());
    if (!node) return;
    const char* stx = StringAt(*node, "stx");
    if (!stx) return;
    // Three cases: kFails ends the work before the file is opened, kComposes goes straight to the
    // wanted face, and any other state runs CheckStandCloth, which writes its answer to the table.
    std::int32_t& state = AvgStandCheckTable::Instance().Entry(stand.name, stand.cloth);
    if (state == AvgStandCheckTable::kFails) return;
    KLibStxFile file;
    if (FAILED(file.Open((std::string("pic/") + stx).c_str()))) return;
    // A cloth known to compose is not tried again face by face.
    if (state != AvgStandCheckTable::kComposes && !CheckStandCloth(file, scenario, stand.name, stand.cloth)) return;
    KLibStxData composed;
    // kComposes promises only that some face works, so the wanted one can still fail, and then
    // just this stand is left out.
    if (!ComposeStand(file, stand.cloth, stand.face, composed)) return;
    std::int32_t width = 0;
    std::int32_t height = 0;
    composed.body->GetSize(&width, &height);
    // The composed body has its own offset from the stand's place. It is added before scaling: x
    // 200 with left 40 at scale 0.25 gives 60.
    const std::int32_t x = TruncDoubleToInt32((static_cast<double>(stand.x) + composed.bodyRect.left) * scale);
    const std::int32_t y = TruncDoubleToInt32((static_cast<double>(stand.y) + composed.bodyRect.top) * scale);
    const KLibSize size{TruncDoubleToInt32(width * scale), TruncDoubleToInt32(height * scale)};
    // A tiny body can shrink to nothing: 3 pixels at 0.25 make 0.75, cut to 0.
    if (size.width <= 0 || size.height <= 0) return;
    m_picture->Blt(composed.body.Get(), x, y, 255, composed.body->GetRect(), &size, m_picture->GetRect(),
                   kBltNormal);
}

bool AvgThumbSprite::CheckStandCloth(KLibStxFile& file, IKCDBNode& scenario, const std::string& stand,
                                     const std::string& cloth) {
    std::int32_t& state = AvgStandCheckTable::Instance().Entry(stand, cloth);
    // The first face that composes settles it. A stand with no faces listed never enters the loop
    // and is stored as kFails, so later draws skip it.
    for (std::int32_t face : FaceNumbers(scenario, stand)) {
        KLibStxData composed;
        if (ComposeStand(file, cloth, face, composed)) {
            state = AvgStandCheckTable::kComposes;
            return true;
        }
    }
    state = AvgStandCheckTable::kFails;
    return false;
}
