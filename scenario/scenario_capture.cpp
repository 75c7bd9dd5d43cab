// What the player keeps for saving while a game runs: the snapshot refreshed
// before each page row, the history list and the page-state ring filled as
// pages are shown, the screen picture of the thumbnails, and the history
// screen's request.
#include <atomic>
#include <cstdio>

#include "data/buffer.h"
#include "data/mem_stream.h"
#include "device/display.h"
#include "image/bg_codec.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/system/clock.h"
#include "scenario/page_ring.h"
#include "scenario/picture_resize.h"
#include "scenario/scenario.h"

using namespace klib_scenario;

namespace klib_scenario {

namespace {
// Null until SetPictureResize is called; MakeRingThumbnail then falls back to a filtered Blt.
// Atomic, so one thread may set the routine while another reads it without a lock.
std::atomic<PictureResize> g_pictureResize{nullptr};
}  // namespace

void SetPictureResize(PictureResize resize) { g_pictureResize = resize; }
PictureResize GetPictureResize() { return g_pictureResize; }

}  // namespace klib_scenario

namespace {

// Building a std::string from a null pointer is undefined, so text read from a node passes through
// here and a null becomes the empty text.
std::string CaptureText(const char* text) { return text ? text : ""; }

// Both sizes are zeroed before the picture is asked, so a null picture reads as 0 × 0. DrawScaled
// and SetThumbnailSource ignore the result and rely on that.
bool SizeOf(IKBg* picture, std::int32_t* width, std::int32_t* height) {
    *width = 0;
    *height = 0;
    return picture && SUCCEEDED(picture->GetSize(width, height));
}

// The snapshot's picture when it is already w wide, else a new w × h one
// without alpha.
ref_ptr<IKBg> PictureOfWidth(const ref_ptr<IKBg>& kept, std::int32_t w, std::int32_t h) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The kept picture comes back as the same object, so the caller's next drawing overwrites the
    // old image instead of allocating a picture for each grab.
    if (kept && SizeOf(kept.Get(), &width, &height) && width == w && width > 0) return kept;
    ref_ptr<IKBg> picture = NewPicture();
    if (picture && FAILED(picture->Create(w, h, false, false))) picture.Reset();
    return picture;
}

// Draws the whole source reduced (or enlarged) into the whole target.
void DrawScaled(IKBg* target, IKBg* source, std::int32_t mode) {
    std::int32_t w = 0;
    std::int32_t h = 0;
    SizeOf(target, &w, &h);
    const KLibSize size{w, h};
    target->Blt(source, 0, 0, 255, nullptr, &size, nullptr, mode);
}

// The picture as a JPEG file in a new buffer; empty when it does not encode.
ref_ptr<IKBuffer> JpegOf(IKBg* picture, const std::string& options) {
    ref_ptr<IKBgSaver> saver;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress())) || !saver) return {};
    ref_ptr<IKBuffer> jpeg = CreateBuffer();
    // A saver answers kBgSaved, not S_OK, for a completed write.
    if (!jpeg || FAILED(saver->SaveToBuffer(jpeg.Get(), picture, options.c_str())) || jpeg->GetSize() == 0)
        return {};
    return jpeg;
}

void StoreBinary(IKCDBNode* node, const char* path, const void* data, std::uint32_t size) {
    if (IKCDBDataBinary* value = node->GetOrCreateBinary(path)) value->SetData(data, size);
}

std::string Numbered(std::int64_t n) { return std::to_string(n); }

}  // namespace

// Rebuilds the page, local data, call stack and history parts of the snapshot. The thumbnail is
// left alone; SetThumbnailSource is what replaces it. While capturing is disabled the previous
// snapshot stays whole.
HRESULT KLibScenario::UpdateSnapshot(const char* kind) {
    if (!m_captureEnabled) return S_OK;
    m_abortSaveIsCurrent = false;
    // A fresh node rather than a cleared one; with no current page it stays empty but is not null,
    // so the page test in Capture still passes.
    m_snapshot.page = NewSettingsNode();
    if (m_snapshot.page && GetPageNode()) m_snapshot.page->Copy(GetPageNode());

    if (m_local) {
        // Unsigned arithmetic: a tick count that wrapped once still gives the
        // right difference.
        const std::uint32_t seconds = (platform::TickMilliseconds() - m_playTimeStart + 500u) / 1000u;
        const auto total = static_cast<std::uint64_t>(m_earlierPlayTime) + seconds;
        m_local->SetLong("game/playtime", static_cast<std::int32_t>(static_cast<std::uint32_t>(total)));
        if (kind && std::string(kind) == "autosave")
            m_local->SetString("game/lastautosave/save_uid", CaptureText(m_local->GetString("game/save/uid")));
    }

    // Saved after the play time and the last autosave's uid have been written, so the image
    // contains both. A new stream is made each time, which leaves nothing behind from a longer
    // earlier image.
    m_snapshot.local = ref_ptr<KLibMemStream>::New();
    if (m_local) m_local->Save(m_snapshot.local.Get());

    m_snapshot.sequence = NewSettingsNode();
    if (m_snapshot.sequence) {
        // Frames are numbered from 0 in stack order, so the highest number is the frame that
        // DumpState marks as the top.
        std::int32_t i = 0;
        for (const ScExecPtr& frame : m_stack) {
            IKCDBNode* record = m_snapshot.sequence->GetOrCreateNode(Numbered(i++).c_str());
            record->SetLong("lineno", frame.lineNo);
            record->SetString("label", frame.pos.labelKey);
        }
    }

    m_snapshot.history.clear();
    for (const ref_ptr<IKCDBNode>& entry : m_history) {
        // A limit of 0 means no limit. Otherwise the copy starts at the front, where the newest
        // entries are, and stops at the limit: with a limit of 3 and 10 entries, the 3 newest are
        // kept.
        if (m_snapshot.historyLimit != 0 &&
            m_snapshot.history.size() >= static_cast<std::size_t>(m_snapshot.historyLimit))
            break;
        m_snapshot.history.push_back(entry);
    }
    return S_OK;
}

// New entries are pushed at the front, so dropping from the back removes the oldest. A limit of 0
// or less keeps everything.
void KLibScenario::TrimHistory() {
    while (m_historyLimit > 0 && m_history.size() > static_cast<std::size_t>(m_historyLimit)) m_history.pop_back();
}

// Creates an empty node under the next ring number and returns that number. m_saveWork is
// dereferenced without a test here and in TrimRing, so callers must check it first.
std::int64_t KLibScenario::AddRingEntry() {
    const std::int64_t n = TakeNextRingNumber(*m_saveWork);
    m_saveWork->GetOrCreateNode(Numbered(n).c_str());
    return n;
}

void KLibScenario::TrimRing(std::int64_t newest) { TrimPageRing(*m_saveWork, newest, m_historyLimit); }

// Compares the uid of the current save with the one noted under autosave/lastload_saveuid. Equal
// texts, including two missing ones, count as unchanged, and then neither Capture nor RecordMenu
// adds to the ring.
bool KLibScenario::IsChangedSinceLoad() {
    if (!m_local) return false;
    return CaptureText(m_local->GetString("game/save/uid")) != CaptureText(m_local->GetString("autosave/lastload_saveuid"));
}

// Scales the snapshot's picture to the size set in the system settings. A missing or non-positive
// size gives no thumbnail at all, while a missing source picture still gives one filled with 0.
ref_ptr<IKBg> KLibScenario::MakeRingThumbnail(bool quick) {
    const std::int32_t width = m_systemRoot ? m_systemRoot->GetLong("savedata/thumbnail_size_cx") : 0;
    const std::int32_t height = m_systemRoot ? m_systemRoot->GetLong("savedata/thumbnail_size_cy") : 0;
    ref_ptr<IKBg> thumbnail = NewPicture();
    if (!thumbnail || width <= 0 || height <= 0 || FAILED(thumbnail->Create(width, height, false, false))) return {};
    thumbnail->Fill(0, nullptr);
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    IKBg* source = m_snapshot.thumbnail.Get();
    if (SizeOf(source, &sourceWidth, &sourceHeight) && sourceWidth > 0 && sourceHeight > 0) {
        const PictureResize resize = GetPictureResize();
        // The quick path skips the installed resize routine even when there is one, and uses the
        // display library's filtered drawing instead.
        if (quick || !resize)
            DrawScaled(thumbnail.Get(), source, kBltFiltered);
        else
            resize(source, thumbnail.Get());
    }
    return thumbnail;
}

// Writes the snapshot, not the page just shown, into a new ring entry, so the entry holds the
// state UpdateSnapshot took earlier. Capture has already checked m_saveWork and the snapshot's
// page.
void KLibScenario::AddPageToRing(bool quick) {
    const std::int64_t n = AddRingEntry();
    IKCDBNode* entry = m_saveWork->FindChild(Numbered(n).c_str());
    if (!entry) return;
    entry->GetOrCreateNode("page")->Copy(m_snapshot.page.Get());
    IKCDBNode* sequence = entry->GetOrCreateNode("sequence");
    if (m_snapshot.sequence) sequence->Copy(m_snapshot.sequence.Get());
    entry->SetLong("num_save", m_snapshot.historyLimit);

    if (KLibMemStream* local = m_snapshot.local.Get()) {
        const std::uint32_t size = local->GetSize();
        ref_ptr<IKBuffer> bytes = CreateBuffer(size);
        // Saving left the stream positioned after its data, so it is rewound before reading. The
        // value is stored only when the full size was read; a short read leaves the entry without
        // "local".
        local->Seek(0);
        if (bytes && size > 0 && local->Read(bytes->GetPointer(), size) == size)
            StoreBinary(entry, "local", bytes->GetPointer(), size);
    }
    if (ref_ptr<IKBg> thumbnail = MakeRingThumbnail(quick)) {
        if (ref_ptr<IKBuffer> jpeg = JpegOf(thumbnail.Get(), m_snapshot.thumbnailOptions))
            StoreBinary(entry, "thumbnail", jpeg->GetPointer(), jpeg->GetSize());
    }
    if (m_snapshot.extra) entry->GetOrCreateNode("standinthumb")->Copy(m_snapshot.extra.Get());
    entry->SetString("thumbnail_opt", m_snapshot.thumbnailOptions);
    // Trimming comes last and is given the new entry's number as the newest.
    TrimRing(n);
}

// Adds a shown page to the history and, when it begins a new entry, to the ring. m_historyFlag
// says that the previous page was incomplete, so this one continues it.
HRESULT KLibScenario::Capture(IKCDBNode* page, bool complete) {
    if (!page) return S_OK;
    const bool quick = m_systemRoot && m_systemRoot->GetLong("savedata/history/quickprocess") == 1;
    if (!m_history.empty() && m_historyFlag) {
        IKCDBNode* front = m_history.front().Get();
        // The earlier parts must be read before Copy replaces them. Texts are joined directly,
        // voices and names with a bar: "A" with voice v1, followed by "B" with voice v2, becomes
        // "AB" with "v1|v2".
        const std::string text = CaptureText(front->GetString("text/text"));
        const std::string voice = CaptureText(front->GetString("text/voice"));
        const std::string name = CaptureText(front->GetString("text/true_name"));
        front->Copy(page);
        front->SetString("text/text", text + CaptureText(front->GetString("text/text")));
        front->SetString("text/voice", voice + "|" + CaptureText(front->GetString("text/voice")));
        front->SetString("text/true_name", name + "|" + CaptureText(front->GetString("text/true_name")));
    } else if (ref_ptr<IKCDBNode> entry = NewSettingsNode()) {
        entry->Copy(page);
        m_history.push_front(entry);
    }
    TrimHistory();

    // The flag still describes the previous call here, so it must be updated only afterwards. A
    // page shown in three parts thus gets one ring entry, made at its first part.
    if (m_saveWork && IsChangedSinceLoad() && m_snapshot.page && !m_historyFlag) AddPageToRing(quick);
    m_historyFlag = !complete;
    return S_OK;
}

// Puts a choice into the history as an entry of its own, with the command "$menu$", the item texts
// by index and the selected index. The current page's plane is copied along when there is one.
HRESULT KLibScenario::RecordMenu(const std::vector<std::string>& items, std::int32_t selected) {
    ref_ptr<IKCDBNode> menu = NewSettingsNode();
    if (!menu) return S_OK;
    menu->SetString("sequence/command", "$menu$");
    for (std::size_t i = 0; i < items.size(); ++i)
        menu->SetStringAt("sequence/param", items[i], static_cast<std::int32_t>(i));
    menu->SetLong("sequence/selected", selected);
    IKCDBNode* plane = menu->GetOrCreateNode("plane");
    if (IKCDBNode* page = GetPageNode(); page && page->FindNode("plane")) plane->Copy(page->FindNode("plane"));
    m_history.push_front(menu);
    TrimHistory();

    // The entry stays empty on purpose: it uses up a ring number so that history and ring keep
    // step, which BuildHistoryRequest depends on when it pairs them by counting.
    if (m_saveWork && IsChangedSinceLoad()) TrimRing(AddRingEntry());
    return S_OK;
}

// Pairs history entry i, counted from the newest, with a ring entry found by counting back from
// last_node. Without m_saveWork the "save" nodes are still created, but empty.
ref_ptr<IKCDBNode> KLibScenario::BuildHistoryRequest() {
    ref_ptr<IKCDBNode> request = NewSettingsNode();
    if (!request) return {};
    const std::int32_t count = static_cast<std::int32_t>(GetHistoryCount());
    request->SetLong("info/max", count);
    const std::int64_t last = m_saveWork ? m_saveWork->GetLong("last_node") : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        request->GetOrCreateNode(("history/" + Numbered(i)).c_str())->Copy(GetHistoryEntry(i));
        IKCDBNode* save = request->GetOrCreateNode(("save/" + Numbered(i)).c_str());
        if (!m_saveWork) continue;
        // With last_node at 12, entry 0 looks at ring node 11 and entry 1 at node 10.
        const std::int64_t k = last - 1 - i;
        IKCDBNode* entry = m_saveWork->FindChild(Numbered(k).c_str());
        // A menu's entry is empty: the page after it resumes in its place.
        if (!entry || (entry->GetNodeCount() == 0 && entry->GetDataCount() == 0))
            entry = m_saveWork->FindChild(Numbered(k + 1).c_str());
        if (entry) save->Copy(entry);
    }
    request->SetLong("info/num", count);
    return request;
}

// The director writes its answer into the same request node. Only the code "load" leads further:
// the chosen page's resume image is written to memory, rewound and set as the load stream. Other
// outcomes return S_OK and change nothing here.
HRESULT KLibScenario::OpenHistory() {
    ref_ptr<IKCDBNode> request = BuildHistoryRequest();
    if (!request || !m_director) return S_OK;
    m_director->ShowHistory(request.Get(), 0);
    if (CaptureText(request->GetString("result/code")) != "load") return S_OK;
    const std::int32_t page = request->GetLong("result/pageno");
    ref_ptr<KLibMemStream> resume = ref_ptr<KLibMemStream>::New();
    if (FAILED(WriteResumeImage(resume.Get(), page - 1))) return S_OK;
    resume->Seek(0);
    SetLoadStream(resume.Get());
    return S_OK;
}

// Sets the picture that later thumbnails are made from. Null takes the current screen at half
// size, a picture with a size is copied at that size, and one without a size gives a blank. When
// thumbnails are switched off or a step fails, the earlier picture stays and the result is still
// S_OK.
HRESULT KLibScenario::SetThumbnailSource(IKBg* picture) {
    if (!m_systemRoot || m_systemRoot->GetLong("savedata/thumbnail") == 0) return S_OK;
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    if (!picture) {
        ref_ptr<IKBg> frame = NewPicture();
        if (!display || !frame || FAILED(display->CaptureFrame(frame.Get()))) return S_OK;
        std::int32_t width = 0;
        std::int32_t height = 0;
        // Halving is integer division: 1280 × 720 gives 640 × 360, while a side of 1 gives 0 and
        // is refused.
        if (!SizeOf(frame.Get(), &width, &height) || width / 2 <= 0 || height / 2 <= 0) return S_OK;
        ref_ptr<IKBg> target = PictureOfWidth(m_snapshot.thumbnail, width / 2, height / 2);
        if (!target) return S_OK;
        DrawScaled(target.Get(), frame.Get(), kBltNormal);
        m_snapshot.thumbnail = target;
        return S_OK;
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    SizeOf(picture, &width, &height);
    if (width <= 0 || height <= 0) {
        // A blank picture of half the frame's size.
        std::int32_t frameWidth = 0;
        std::int32_t frameHeight = 0;
        if (display) display->GetFrameSize(&frameWidth, &frameHeight, nullptr);
        ref_ptr<IKBg> blank = NewPicture();
        if (blank && frameWidth / 2 > 0 && frameHeight / 2 > 0 &&
            SUCCEEDED(blank->Create(frameWidth / 2, frameHeight / 2, false, false))) {
            blank->Fill(0, nullptr);
            m_snapshot.thumbnail = blank;
        }
        return S_OK;
    }
    ref_ptr<IKBg> target = PictureOfWidth(m_snapshot.thumbnail, width, height);
    if (!target) return S_OK;
    DrawScaled(target.Get(), picture, kBltNormal);
    m_snapshot.thumbnail = target;
    return S_OK;
}

HRESULT KLibScenario::GrabScreenForThumbnail() { return SetThumbnailSource(nullptr); }
