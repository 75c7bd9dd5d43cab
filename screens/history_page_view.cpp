/*
 * Turns the records of the history node into list entries and fades the list as a whole. The
 * constructor fills in the base list's settings, has AddEntries make the entries, and only then
 * registers the container, clips, scrolls and lays out; the scroll parts come last. Entries report
 * through a callback into the list's event queue. Each frame Exec lets the base list run, then
 * maps m_fade to one opacity, and StartFade is the owner's way to restart that timer.
 */
#include "screens/history_page_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "device/display.h"
#include "device/draw_target.h"
#include "director/engine/published.h"
#include "image/bg_codec.h"
#include "image/bg_helpers.h"
#include "kernel/callback.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/service_ids.h"
#include "scenario/sc_player.h"
#include "screens/history_page_window.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"

namespace {

constexpr std::int32_t kPageViewPictureFlags = 5;
constexpr std::int32_t kPageViewPartKey = 0;
constexpr std::int32_t kStepTimeMs = 100;
constexpr const char* kThumbnailOptions = "<jpeg quality=50 baseline=enable method=fast>";
constexpr const char* kPageViewChoiceCommand = "$menu$";

std::string Numbered(const char* folder, std::int32_t index) {
    return std::string(folder) + "/" + std::to_string(index);
}

KLibRect PageViewLayerRect(KLibBgInfo& info, const char* name) {
    KLibRect rect{};
    info.GetLayerRect(name, 0, &rect);
    return rect;
}

AvgUICallbackStatus Named(const char* name) {
    AvgUICallbackStatus record;
    record.name = name;
    return record;
}

// A stream of its own over a copy of the bytes: the worker reads it while
// the main thread keeps using the tree.
ref_ptr<IKStream> CopiedStream(IKCDBData* value) {
    if (!value || value->GetType() != CDB_TYPE_BINARY) return {};
    auto* binary = static_cast<IKCDBDataBinary*>(value);
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (binary->GetSize() > 0 && binary->GetPointer())
        stream->Write(binary->GetPointer(), binary->GetSize());
    // Writing leaves the position at the end; without the rewind the reader would find no bytes.
    stream->Seek(0);
    return stream;
}

// The display's frame at half size, without alpha; empty without a frame.
ref_ptr<IKBg> HalfFrame() {
    const ref_ptr<IKDisplay> display = PublishedService<IKDisplay>(IID_IKDisplay);
    IKDrawTarget* target = display ? display->GetDrawTarget() : nullptr;
    IKBg* surface = target ? target->GetSurface() : nullptr;
    const KLibSize* extent = surface ? surface->GetExtent() : nullptr;
    // Halves are cut to whole pixels, 1281 by 721 giving 640 by 360, and a side of 1 gives 0, for
    // which no picture is made.
    if (!extent || extent->width / 2 <= 0 || extent->height / 2 <= 0) return {};
    const KLibSize half{extent->width / 2, extent->height / 2};
    ref_ptr<IKBg> picture;
    if (FAILED(CreateBg(picture, half.width, half.height, false, false))) return {};
    picture->Blt(surface, 0, 0, 255, nullptr, &half, nullptr, kBltNormal);
    return picture;
}

}  // namespace

// Record 3 needs both "save/3/page" and "history/3", and its command must not be the choice
// command; a record without a string command counts as an ordinary page.
bool CanResumeAtHistoryRecord(IKCDBNode* list, std::int32_t index) {
    if (!list || index < 0 || !list->FindNode((Numbered("save", index) + "/page").c_str())) return false;
    IKCDBNode* record = list->FindNode(Numbered("history", index).c_str());
    if (!record) return false;
    IKCDBData* command = record->GetData("sequence/command");
    const bool choice = command && command->GetType() == CDB_TYPE_STRING &&
                        std::strcmp(static_cast<IKCDBDataString*>(command)->Get(), kPageViewChoiceCommand) == 0;
    return !choice;
}

AvgHistoryPageview::AvgHistoryPageview(IKScPlayer* player, IKCDBNode* list, IKBg* screenPicture)
    : m_player(player) {
    // A fade-out of length 0 is already over: Exec gives opacity 0 at once and detaches the list
    // as soon as the time passes 0. The owner therefore has to call StartFade before such an Exec
    // if the list is to be seen.
    m_fade.Reset(0, kFadingOut);
    m_fadeLength = 0;
    if (!list) return;
    m_list.ResetCom(list);
    stepDivisor = 10;
    stepTime = kStepTimeMs;
    scrollToTime = 0;
    rowGap = 10;
    columnGap = 10;
    reversed = true;
    columnCount = 0;
    const KLibSize screen = GetLogicalScreenSize();
    clipRect = KLibRect{0, 0, screen.width, screen.height};

    const ref_ptr<IKBg> layout = LoadBg(kScreenPicture, kPageViewPictureFlags);
    KLibBgInfo info(layout.Get());
    viewRect = PageViewLayerRect(info, "%pagearea");
    CreateSpriteBg(m_background);
    m_background->SetBg(layout.Get());
    AddChild(m_background.Get(), kPageViewPartKey);

    m_items = std::make_unique<AvgDefaultListItemContainer<AvgHistoryPageSprite>>();
    AddEntries(screenPicture);

    // Entries are in the container before the list learns of it, so the first Layout already has
    // them with their clip band.
    const ref_ptr<AvgListItemProvider> provider = MakeCallback(this, &AvgHistoryPageview::ProvideContainer);
    SetItemProvider(provider.Get());
    ClipEntriesToPageArea();
    ScrollTo(0);
    Layout();

    const KLibRect up = PageViewLayerRect(info, "%btn_up");
    const KLibRect down = PageViewLayerRect(info, "%btn_down");
    const ref_ptr<IKBg> upPicture = LoadBg(kUpPicture, kPageViewPictureFlags);
    const ref_ptr<IKBg> downPicture = LoadBg(kDownPicture, kPageViewPictureFlags);
    AddScrollButton(up.left, up.top, upPicture.Get(), Named("btn_up"));
    AddScrollButton(down.left, down.top, downPicture.Get(), Named("btn_down"));

    const KLibRect base = PageViewLayerRect(info, "%scr_base");
    CreateSpriteBg(m_scrollBase);
    const ref_ptr<IKBg> basePicture = LoadBg(kScrollBasePicture, kPageViewPictureFlags);
    m_scrollBase->SetBg(basePicture.Get());
    m_scrollBase->SetPositionXYZ(base.left, base.top, 0);
    AddChild(m_scrollBase.Get(), kPageViewPartKey);

    const ref_ptr<IKBg> thumbPicture = LoadBg(kThumbPicture, kPageViewPictureFlags);
    const ref_ptr<IKBg> gripPicture = LoadBg(kGripPicture, kPageViewPictureFlags);
    SetScrollPick(thumbPicture.Get(), PageViewLayerRect(info, "%scr_area"), Named("scr_pick"));
    SetScrollPickImage(gripPicture.Get());
    // Set again so that the time counts from the end of construction and not from before the
    // entries and pictures were made.
    m_fade.Reset(0, kFadingOut);
    m_fadeLength = 0;
}

AvgHistoryPageview::~AvgHistoryPageview() {
    AvgHistoryPageFrameCache::Instance().Clear();
    // The container goes before m_list, and m_ownRecords is destroyed only after this body, so the
    // records outlast the container's hold on the entries that read them.
    m_items.reset();
    m_scrollBase.Reset();
    m_background.Reset();
    m_list.Reset();
}

// The list scrolls over the whole screen (its steps are tenths of it), but
// its entries show only from the page area's top down: an entry scrolled
// above it is cut there instead of lying under what the screen shows above
// its page area (the toolbar). Neither drawn nor hit there.
void AvgHistoryPageview::ClipEntriesToPageArea() {
    const KLibRect band{clipRect.left, std::max(clipRect.top, viewRect.top), clipRect.right, clipRect.bottom};
    for (std::int32_t i = 0; m_items && i < m_items->GetCount(); ++i)
        if (AvgHistoryPageSprite* entry = m_items->GetTypedItem(i)) entry->SetClipRect(&band);
}

// Returns a stream in every case: it stays empty when there is no picture or no JPEG saver, and
// the entry still gets an object to read.
ref_ptr<IKStream> AvgHistoryPageview::ScreenThumbnail(IKBg* screenPicture) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKBg> picture;
    picture.ResetCom(screenPicture);
    if (!picture) picture = HalfFrame();
    ref_ptr<IKBgSaver> saver;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (picture && mng && SUCCEEDED(mng->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress())) && saver)
        saver->Save(stream.Get(), picture.Get(), kThumbnailOptions);
    stream->Seek(0);
    return stream;
}

// Entry 0 is the live page and each later entry i is "history/i", so a count of 4 gives the live
// page and records 1 to 3. A count of 0 or less gives an empty list.
void AvgHistoryPageview::AddEntries(IKBg* screenPicture) {
    const bool memory = m_player && m_player->GetFlag("%memory%") != 0;
    const AvgUICallback toQueue = [this](const AvgUICallbackStatus& record) { PushEvent(record); };
    const std::int32_t count = m_list->GetLong("info/num");
    if (count > 0) m_items->Reserve(count);
    for (std::int32_t i = 0; i < count; ++i) {
        ref_ptr<IKCDBNode> record;
        ref_ptr<IKStream> thumbnail;
        IKCDBNode* stands = nullptr;
        bool canLoad = false;
        if (i == 0) {
            // A copy of the live page: what the entry adds to it never
            // reaches the captures and saves of the running game.
            record = ref_ptr<KLibCDBNode>::New();
            if (IKCDBNode* page = m_player ? m_player->GetPageNode() : nullptr) record->Copy(page);
            m_ownRecords.push_back(record);
            thumbnail = ScreenThumbnail(screenPicture);
            stands = m_player ? m_player->GetSnapshotNode() : nullptr;
        } else {
            record.ResetCom(m_list->FindNode(Numbered("history", i).c_str()));
            if (!record) {
                // A gap in the records: an empty entry keeps the numbering.
                record = ref_ptr<KLibCDBNode>::New();
                m_ownRecords.push_back(record);
            }
            // The picture comes from the save one below, while the resume test uses the save of
            // the same number: entry 3 shows "save/2" but can load only with "save/3/page".
            if (IKCDBNode* snapshot = m_list->FindNode(Numbered("save", i - 1).c_str())) {
                thumbnail = CopiedStream(snapshot->GetData("thumbnail"));
                stands = snapshot->FindNode("standinthumb");
            }
            canLoad = CanResumeAtHistoryRecord(m_list.Get(), i);
        }
        // Must come before the entry is made, whose constructor passes the record to the
        // thumbnail. For a record found in the list this writes into the list's own node, not a
        // copy.
        if (stands) record->GetOrCreateNode("history/thumbnail/stand")->Copy(stands);
        if (memory) canLoad = false;
        const ref_ptr<AvgHistoryPageSprite> entry = ref_ptr<AvgHistoryPageSprite>::New(
            i, m_player, record.Get(), thumbnail.Get(), toQueue, canLoad);
        m_items->SetItem(i, entry.Get());
    }
}

// Starts from the beginning of the fade's range, not from the current opacity: a fade-out begun
// halfway through a fade-in first jumps to 255.
void AvgHistoryPageview::StartFade(bool fadeIn, std::int32_t lengthMs) {
    m_fade.Reset(0, fadeIn ? kFadingIn : kFadingOut);
    m_fadeLength = lengthMs;
}

void AvgHistoryPageview::Exec() {
    AvgListControl::Exec();
    const bool visible = IsVisible();
    std::uint8_t opacity = 255;
    const std::int32_t state = m_fade.GetState();
    const auto t = static_cast<std::int64_t>(m_fade.GetTime());
    const std::int64_t d = m_fadeLength;
    // The test for t >= d comes first, so a length of 0 never reaches the division. At 75 ms of
    // 300, fading in gives 63 and fading out 191. In state kShown neither branch runs and 255
    // stays.
    if (state == kFadingIn) {
        if (t >= d)
            opacity = 255;
        else if (t < 0)
            opacity = 0;
        else
            opacity = static_cast<std::uint8_t>(255.0f * static_cast<float>(t) / static_cast<float>(d));
        if (t > d) m_fade.Reset(0, kShown);
    } else if (state == kFadingOut) {
        if (t >= d)
            opacity = 0;
        else if (t < 0)
            opacity = 255;
        else
            opacity = static_cast<std::uint8_t>(255.0f * (1.0f - static_cast<float>(t) / static_cast<float>(d)));
        // The calls below still use the list after Detach, so its owner has to hold a reference
        // across this Exec.
        if (t > d) Detach();
    }
    SetVisible(visible);
    SetOpacity(opacity);
}
