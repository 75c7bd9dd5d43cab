// The player's save files: writing a save, reading its blocks, loading it
// back, the resume image of an earlier page and the rewrite of a save's
// information block. The bytes are scenario/save_image.h's.
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "data/atomic_file_stream.h"
#include "data/copy_stream.h"
#include "data/file_stream.h"
#include "data/mem_stream.h"
#include "image/bg_codec.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/files/file_facts.h"
#include "platform/system/parallel.h"
#include "scenario/page_ring.h"
#include "scenario/save_image.h"
#include "scenario/scenario.h"

using namespace klib_scenario;

namespace {

std::string Text(const char* text) { return text ? text : ""; }

// A missing manager, a failed creation and a success that hands back no object all end as null, so
// callers test just the pointer.
template <class I>
ref_ptr<I> NewByClass(const CLSID& clsid) {
    ref_ptr<I> object;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(clsid, object.GetOutAddress())) || !object.IsValid()) object.Reset();
    return object;
}

bool HasPixels(IKBg* picture) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    return picture && SUCCEEDED(picture->GetSize(&width, &height)) && width > 0 && height > 0;
}

// The picture as a JPEG file in a memory stream; empty when it has no pixels
// or does not encode.
ref_ptr<KLibMemStream> EncodeThumbnail(IKBg* picture, const std::string& options) {
    if (!HasPixels(picture)) return {};
    ref_ptr<IKBgSaver> saver = NewByClass<IKBgSaver>(CLSID_KLibJPEGSaver);
    if (!saver) return {};
    ref_ptr<KLibMemStream> jpeg = ref_ptr<KLibMemStream>::New();
    // A saver answers kBgSaved, not S_OK, for a completed write.
    if (FAILED(saver->Save(jpeg.Get(), picture, options.c_str())) || jpeg->GetSize() == 0) return {};
    // The encoder leaves the stream behind its last byte. WriteSaveFile copies from the current
    // position, so the stream is rewound here.
    jpeg->Seek(0);
    return jpeg;
}

// The tree's image in a new buffer; empty when it cannot be taken.
ref_ptr<IKBuffer> ImageOf(IKCDBNode* tree) {
    if (!tree) return {};
    // SaveToBuffer hands out a reference of its own. The smart pointer takes another, so the raw
    // one is released at once and the image lives as long as the result.
    IKBuffer* raw = nullptr;
    const std::uint32_t saved = tree->SaveToBuffer(&raw);
    ref_ptr<IKBuffer> image;
    if (raw) {
        image.ResetCom(raw);
        raw->Release();
    }
    // The returned byte count must match the buffer's size. A mismatch counts as a failed image,
    // because the lengths written to the file come from the buffer.
    if (saved == 0 || !image || image->GetSize() != saved) return {};
    return image;
}

// The ring block: the unpacked length X and the sealed ring body.
struct RingBlock {
    std::uint32_t unpackedLength = 0;
    ref_ptr<IKBuffer> body;
};

// Works on its arguments alone, so it can run beside the task that writes the stream. A failure
// leaves the body null, which WriteRingBlock refuses.
RingBlock SealRing(IKCDBNode* ring, const std::string& key) {
    RingBlock block;
    ref_ptr<IKBuffer> image = ImageOf(ring);
    if (!image) return block;
    block.unpackedLength = image->GetSize();
    block.body = SealSaveBody(image->GetPointer(), image->GetSize(), key);
    return block;
}

// Writes the unpacked length, the sealed length and then the body, in the order in which
// ReadSaveBody reads them back.
bool WriteRingBlock(IKStream* stream, const RingBlock& block) {
    if (!block.body) return false;
    const std::uint32_t n = block.body->GetSize();
    return WriteLittle32(stream, block.unpackedLength) && WriteLittle32(stream, n) &&
           WriteAll(stream, block.body->GetPointer(), n);
}

// Moves the stream past n bytes; false when fewer are left (the stream is
// then at its end).
bool SkipBytes(IKStream* stream, std::uint32_t n) {
    // The move is clamped to what is left. With 100 bytes left, n = 40 moves 40 and answers true,
    // while n = 200 moves 100 and answers false.
    const std::uint32_t left = BytesLeft(stream);
    stream->Seek(stream->Tell() + (n <= left ? n : left));
    return n <= left;
}

// Accepts a null image, so the result of OpenSaveBody can be passed in unchecked; null then means
// that either the opening or the parsing failed.
ref_ptr<IKCDBNode> LoadedTree(const ref_ptr<IKBuffer>& image) {
    ref_ptr<IKCDBNode> tree = NewSettingsNode();
    if (!image || !tree || tree->LoadFromBuffer(image.Get()) == 0) return {};
    return tree;
}

}  // namespace

// Sealing and opening both take their key here, for the body and for the ring, so a save opens
// again while this text of the system tree stays the same. Without a system tree the key is empty.
std::string KLibScenario::SaveCipherKey() {
    return m_systemRoot ? Text(m_systemRoot->GetString("app/productname_a")) : std::string();
}

// Gathers a snapshot into the one tree that becomes the save's body. The paths used here are those
// LoadFromStream looks up, so a renamed path must change in both places.
ref_ptr<IKCDBNode> KLibScenario::BuildSaveTree(const Snapshot& snapshot) {
    ref_ptr<IKCDBNode> tree = NewSettingsNode();
    if (!tree) return {};
    if (snapshot.page) tree->GetOrCreateNode("page")->Copy(snapshot.page.Get());
    IKCDBNode* local = tree->GetOrCreateNode("local");
    if (snapshot.local && snapshot.local->GetSize() > 0) {
        // The same snapshot can be saved more than once, and an earlier read leaves the stream at
        // its end, so it is rewound before each load.
        snapshot.local->Seek(0);
        local->Load(snapshot.local.Get());
    }
    // The snapshot holds the newest entry first, the file the oldest first. With three entries, j
    // = 0 goes to history/2 and j = 2 to history/0, which is the order RestoreHistory counts in.
    const std::size_t count = snapshot.history.size();
    for (std::size_t j = 0; j < count; ++j) {
        // "history/" takes 8 characters, a 64-bit number at most 20 and the terminator one: 29 of
        // the 32 bytes.
        char path[32];
        std::snprintf(path, sizeof path, "history/%zu", count - 1 - j);
        tree->GetOrCreateNode(path)->Copy(snapshot.history[j].Get());
    }
    IKCDBNode* sequence = tree->GetOrCreateNode("sequence");
    if (snapshot.sequence) sequence->Copy(snapshot.sequence.Get());
    IKCDBNode* stand = tree->GetOrCreateNode("thumbaddinfo/stand");
    if (snapshot.extra) stand->Copy(snapshot.extra.Get());
    return tree;
}

// Writes the header, the information block, the thumbnail with its length, and the sealed body.
// The ring block is left to the caller. The state, information and body are prepared before the
// first write, because the header states their lengths. A null info is stored as length 0.
HRESULT KLibScenario::WriteSaveFile(IKStream* stream, const char* dataName, const Snapshot& snapshot,
                                    IKCDBNode* info) {
    if (!stream || !m_systemRoot) return E_FAIL;
    // The temporary tree lives until the end of this statement, which is long enough for ImageOf
    // to copy it into a buffer.
    ref_ptr<IKBuffer> state = ImageOf(BuildSaveTree(snapshot).Get());
    if (!state) return E_FAIL;
    ref_ptr<IKBuffer> infoImage;
    if (info) {
        infoImage = ImageOf(info);
        if (!infoImage) return E_FAIL;
    }
    ref_ptr<IKBuffer> body = SealSaveBody(state->GetPointer(), state->GetSize(), SaveCipherKey());
    if (!body) return E_FAIL;

    std::uint8_t header[kScSaveHeaderSize];
    BuildSaveHeader(header, Text(m_systemRoot->GetString("app/name")), dataName, state->GetSize(), body->GetSize(),
                    infoImage ? infoImage->GetSize() : 0);
    if (!WriteAll(stream, header, kScSaveHeaderSize)) return E_FAIL;
    if (infoImage && !WriteAll(stream, infoImage->GetPointer(), infoImage->GetSize())) return E_FAIL;

    // A thumbnail that does not encode is stored as none.
    ref_ptr<KLibMemStream> jpeg = EncodeThumbnail(snapshot.thumbnail.Get(), snapshot.thumbnailOptions);
    const std::uint32_t thumbnailLength = jpeg ? jpeg->GetSize() : 0;
    // The length is written even when it is 0, since the readers expect these four bytes in every
    // save. The header does not carry it.
    if (!WriteLittle32(stream, thumbnailLength)) return E_FAIL;
    if (jpeg && CopyStream(stream, jpeg.Get(), thumbnailLength) != thumbnailLength) return E_FAIL;
    return WriteAll(stream, body->GetPointer(), body->GetSize()) ? S_OK : E_FAIL;
}

HRESULT KLibScenario::SaveToStream(IKStream* stream, const char* dataName) {
    if (!stream) return E_FAIL;
    // The key is read before the tasks start, so the packing task needs no access to the system
    // tree.
    const std::string key = SaveCipherKey();
    HRESULT written = E_FAIL;
    RingBlock ring;
    // The first task writes blocks 1 to 5 while the second only packs the
    // ring; the ring block follows once both are done, so the blocks keep
    // their order.
    // The director fills a node made before the tasks start.
    ref_ptr<IKCDBNode> info = NewSettingsNode();
    if (!info) return E_FAIL;
    // The tasks capture locals by reference and share no result: the first sets "written", the
    // second "ring". Just the first touches the stream.
    const std::function<void()> tasks[] = {
        [&] {
            if (m_director) m_director->FillSaveInfo(info.Get());
            written = WriteSaveFile(stream, dataName, m_snapshot, info.Get());
        },
        [&] { ring = SealRing(m_saveWork.Get(), key); },
    };
    platform::ParallelInvoke(tasks);
    if (FAILED(written)) return E_FAIL;
    // A ring that could not be packed fails the whole save, even when the other blocks were
    // written. SaveToFile then makes no commit.
    return WriteRingBlock(stream, ring) ? S_OK : E_FAIL;
}

HRESULT KLibScenario::SaveToFile(const char* path, const char* dataName) {
    ref_ptr<KLibAtomicFileStream> file = ref_ptr<KLibAtomicFileStream>::New();
    if (!file->Open(path)) return E_FAIL;
    // Without a commit the temporary goes with the stream and the old save
    // stays as it was.
    if (FAILED(SaveToStream(file.Get(), dataName))) return E_FAIL;
    return file->Commit() ? S_OK : E_FAIL;
}

// The buffer must have room for kScSaveHeaderSize bytes. On success the stream stands at the
// information block; a header that does not match this product's "app/name" is refused.
HRESULT KLibScenario::ReadSaveHeader(IKStream* stream, std::uint8_t* header) {
    if (!stream || !header || !m_systemRoot) return E_FAIL;
    if (stream->Read(header, kScSaveHeaderSize) != kScSaveHeaderSize) return E_FAIL;
    return IsSaveHeaderValid(header, Text(m_systemRoot->GetString("app/name"))) ? S_OK : E_FAIL;
}

// Leaves the stream at the thumbnail's length, whether the block is read or skipped. Null means
// skipped, absent or too long; a damaged block gives an empty tree instead.
ref_ptr<IKCDBNode> KLibScenario::ReadSaveInfoBlock(IKStream* stream, const std::uint8_t* header, bool skip) {
    const std::uint32_t length = LoadLittle32(header + kSaveInfoLengthAt);
    if (skip) {
        SkipBytes(stream, length);
        return {};
    }
    if (length == 0) return {};
    // The length comes from the file, so it is checked before a buffer of that size is asked for.
    // A block above the limit that does fit in the file is passed over, and the thumbnail after it
    // can still be read.
    if (length > kSaveMaxBlock || length > BytesLeft(stream)) {
        SkipBytes(stream, length);
        return {};
    }
    ref_ptr<IKBuffer> image = ReadBlock(stream, length);
    // A damaged image gives an empty tree, as a short read would.
    ref_ptr<IKCDBNode> tree = NewSettingsNode();
    if (tree && image) tree->LoadFromBuffer(image.Get());
    return tree;
}

std::uint32_t KLibScenario::ReadThumbnailBlock(IKStream* stream, ref_ptr<IKStream>& out) {
    out.Reset();
    std::uint32_t length = 0;
    if (!ReadLittle32(stream, &length) || length == 0) return 0;
    if (length > kSaveMaxBlock || length > BytesLeft(stream)) {
        // A length the file cannot hold: what follows is no body either.
        SkipBytes(stream, length);
        return 0;
    }
    ref_ptr<KLibMemStream> jpeg = ref_ptr<KLibMemStream>::New();
    // "out" was reset at the start and is set after a complete copy, so a short read leaves it
    // null and answers 0.
    if (CopyStream(jpeg.Get(), stream, length) != length) return 0;
    jpeg->Seek(0);
    out = jpeg;
    return length;
}

// The header is not needed, since the thumbnail carries its own length. Null covers a skipped,
// absent or undecodable picture alike; none of them stops a load.
ref_ptr<IKBg> KLibScenario::ReadSaveThumbnail(IKStream* stream, const std::uint8_t*, bool skip) {
    if (skip) {
        std::uint32_t length = 0;
        if (ReadLittle32(stream, &length)) SkipBytes(stream, length);
        return {};
    }
    ref_ptr<IKStream> jpeg;
    if (ReadThumbnailBlock(stream, jpeg) == 0 || !jpeg) return {};
    ref_ptr<IKBgLoader> loader = NewByClass<IKBgLoader>(CLSID_KLibJPEGLoader);
    if (!loader || loader->CanLoad(jpeg.Get()) != S_OK) return {};
    // CanLoad examines the same stream, so it is rewound for Load to start at the first byte.
    jpeg->Seek(0);
    IKBg* loaded = nullptr;
    if (loader->Load(jpeg.Get(), &loaded, false) != S_OK || !loaded) return {};
    ref_ptr<IKBg> picture;
    picture.ResetCom(loaded);
    loaded->Release();
    return picture;
}

// Expects the stream just behind the thumbnail. Null means that the body did not open, and the
// ring is then null too. A body that opened is returned even when the ring behind it is missing or
// damaged.
ref_ptr<IKCDBNode> KLibScenario::ReadSaveBody(IKStream* stream, const std::uint8_t* header,
                                              ref_ptr<IKCDBNode>& ring) {
    ring.Reset();
    const std::string key = SaveCipherKey();
    const std::uint32_t packedLength = LoadLittle32(header + kSavePackedAt);
    ref_ptr<IKBuffer> body = ReadBlock(stream, packedLength);
    ref_ptr<IKCDBNode> tree = LoadedTree(OpenSaveBody(body, LoadLittle32(header + kSaveUnpackedAt), key));
    if (!tree) return {};

    // Made before the lengths are read, so a file that ends right after its body gives an empty
    // ring and not a null one.
    ring = NewSettingsNode();
    std::uint32_t ringLength = 0;
    std::uint32_t ringBodyLength = 0;
    if (!ReadLittle32(stream, &ringLength) || !ReadLittle32(stream, &ringBodyLength)) return tree;
    ref_ptr<IKBuffer> ringImage = OpenSaveBody(ReadBlock(stream, ringBodyLength), ringLength, key);
    // A damaged ring leaves the node empty.
    if (ringImage && ring) ring->LoadFromBuffer(ringImage.Get());
    return tree;
}

// Judges a save by its header alone; the blocks behind it are neither read nor opened.
HRESULT KLibScenario::CheckSaveStream(IKStream* stream) {
    std::uint8_t header[kScSaveHeaderSize];
    return ReadSaveHeader(stream, header);
}

HRESULT KLibScenario::CheckSaveFile(const char* path) {
    ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
    if (!file->Open(path, "rb")) return E_FAIL;
    return CheckSaveStream(file.Get());
}

// The information block is read even when the caller wants just the thumbnail, because the stream
// has to pass it first. S_OK promises a valid header and nothing more: either output can still be
// null. What is handed out carries a reference that the caller releases.
HRESULT KLibScenario::ReadSaveInfo(IKStream* stream, std::uint8_t* header, IKStream** thumbnail, IKCDBNode** info) {
    if (thumbnail) *thumbnail = nullptr;
    if (info) *info = nullptr;
    if (FAILED(ReadSaveHeader(stream, header))) return E_FAIL;
    ref_ptr<IKCDBNode> tree = ReadSaveInfoBlock(stream, header, false);
    if (thumbnail) {
        ref_ptr<IKStream> jpeg;
        if (ReadThumbnailBlock(stream, jpeg) > 0 && jpeg) jpeg.CopyTo(thumbnail);
    }
    if (info && tree) tree.CopyTo(info);
    return S_OK;
}

HRESULT KLibScenario::ReadSaveInfoFile(const char* path, std::uint8_t* header, IKStream** thumbnail,
                                       IKCDBNode** info) {
    // Cleared here as well as in ReadSaveInfo, since a file that does not open returns before that
    // call.
    if (thumbnail) *thumbnail = nullptr;
    if (info) *info = nullptr;
    ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
    if (!file->Open(path, "rb")) return E_FAIL;
    return ReadSaveInfo(file.Get(), header, thumbnail, info);
}

HRESULT KLibScenario::ReadSaveTree(IKStream* stream, std::uint8_t* header, IKCDBNode** tree) {
    if (tree) *tree = nullptr;
    if (FAILED(ReadSaveHeader(stream, header))) return E_FAIL;
    // These two calls are made for their effect on the stream: they move it past both blocks to
    // the body.
    ReadSaveInfoBlock(stream, header, true);
    ReadSaveThumbnail(stream, header, true);
    // The running game's ring stays: only a load installs the ring it reads.
    ref_ptr<IKCDBNode> ring;
    ref_ptr<IKCDBNode> state = ReadSaveBody(stream, header, ring);
    if (!state) return E_FAIL;
    if (tree) state.CopyTo(tree);
    return S_OK;
}

HRESULT KLibScenario::ReadSaveTreeFile(const char* path, std::uint8_t* header, IKCDBNode** tree) {
    if (tree) *tree = nullptr;
    ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
    if (!file->Open(path, "rb")) return E_FAIL;
    return ReadSaveTree(file.Get(), header, tree);
}

// Checks the header, body and call stack depth before the new game starts, so the page, local
// variables and stack are untouched by a file refused up to that point. A position that cannot be
// found shows up later, when they already hold the save's values.
HRESULT KLibScenario::LoadFromStream(IKStream* stream) {
    std::uint8_t header[kScSaveHeaderSize];
    if (!stream || FAILED(ReadSaveHeader(stream, header))) return kScLoadBadHeader;
    m_saveWork = NewSettingsNode();
    ReadSaveInfoBlock(stream, header, true);
    ref_ptr<IKBg> thumbnail = ReadSaveThumbnail(stream, header, false);
    ref_ptr<IKCDBNode> ring;
    ref_ptr<IKCDBNode> tree = ReadSaveBody(stream, header, ring);
    if (!tree || !HasBoundedCallStack(*tree)) return kScLoadBadBody;
    if (ring) {
        // The counters come from the file: the ring is made to agree with the
        // entries it holds before anything walks it.
        RepairPageRing(*ring);
        m_saveWork = ring;
    }

    // The saved page and local variables are laid over a newly started game, so the copies must
    // stay behind this call.
    StartNewGame(nullptr);
    if (IKCDBNode* page = GetPageNode()) page->Copy(tree->GetOrCreateNode("page"));
    if (m_local) {
        m_local->Copy(tree->GetOrCreateNode("local"));
        // Remembers which save the game was loaded from, by the uid that came with the saved local
        // variables.
        m_local->SetString("autosave/lastload_saveuid", Text(m_local->GetString("game/save/uid")));
    }

    m_stack.clear();
    // Rebuilds the call stack from sequence/0 upwards and stops at the first missing number: with
    // 0 and 1 present, the stack becomes two frames deep. Each frame is pushed before its position
    // is sought, so that there is a current frame to receive it.
    for (std::int32_t i = 0;; ++i) {
        IKCDBNode* position = tree->FindNode(("sequence/" + std::to_string(i)).c_str());
        if (!position) break;
        m_stack.emplace_back();
        const std::string label = Text(position->GetString("label"));
        if (FAILED(SeekLine(label.c_str(), position->GetLong("lineno")))) return kScLoadNoPosition;
    }

    ClearHistory();
    RestoreHistory(tree->FindNode("history"));

    if (m_local) m_earlierPlayTime = m_local->GetLong("game/playtime");
    if (thumbnail) m_snapshot.thumbnail = thumbnail;
    m_snapshot.extra = NewSettingsNode();
    if (m_snapshot.extra) m_snapshot.extra->Copy(tree->GetOrCreateNode("thumbaddinfo/stand"));
    return S_OK;
}

// Counts the entries from 0 up to the first gap; anything numbered behind a gap is not restored.
void KLibScenario::RestoreHistory(IKCDBNode* saved) {
    if (!saved) return;
    std::int32_t count = 0;
    while (count < std::numeric_limits<std::int32_t>::max() && saved->FindChild(std::to_string(count).c_str()))
        ++count;
    // Only the newest entries within the limit would stay: the older ones are
    // not copied in to be dropped again.
    const std::int32_t from = m_historyLimit > 0 && count > m_historyLimit ? count - m_historyLimit : 0;
    // With 120 entries and a limit of 100 the copy starts at 20 and ends at 119. A limit of 0 or
    // less copies every counted entry. Going upwards captures the oldest first and the newest
    // last.
    for (std::int32_t i = from; i < count; ++i) Capture(saved->FindChild(std::to_string(i).c_str()), true);
}

// Writes a save for an earlier page out of the ring, then cuts the ring back to that page. Index 0
// is the page before the newest. With first_node 0 and last_node 5, index 0 takes entry 3 and
// index 3 takes entry 0, while index 4 is refused.
HRESULT KLibScenario::WriteResumeImage(IKStream* stream, std::int32_t index) {
    if (!stream || !m_saveWork || index < 0) return E_FAIL;
    // Held in 64 bits so that the sums and differences below cannot overflow, whatever the
    // counters are.
    const std::int64_t last = m_saveWork->GetLong("last_node");
    const std::int64_t first = m_saveWork->GetLong("first_node");
    if (std::int64_t{index} + 1 > last - first - 1) return E_FAIL;
    IKCDBNode* entry = m_saveWork->FindChild(std::to_string(last - index - 2).c_str());
    if (!entry) return E_FAIL;

    Snapshot resume;
    LoadSnapshot(entry, resume);
    resume.historyLimit = m_snapshot.historyLimit;
    resume.history.clear();
    // History entry 0 is the newest, so the start moves with the page: index 0 skips entries 0 and
    // 1, index 1 also skips entry 2.
    for (std::size_t i = static_cast<std::size_t>(index) + 2; i < m_history.size(); ++i)
        resume.history.push_back(m_history[i]);
    if (FAILED(WriteSaveFile(stream, nullptr, resume, nullptr))) return E_FAIL;

    // The ring is cut after the other blocks were written, so a failure above leaves it whole.
    // With last_node 5 and index 1, entries 4 and 3 go and last_node becomes 3, which makes entry
    // 2 the newest. The ring sealed below must already be this shorter one.
    for (std::int64_t k = last - 1; k >= last - index - 1; --k) m_saveWork->RemoveChild(std::to_string(k).c_str());
    m_saveWork->SetLong("last_node", static_cast<std::int32_t>(last - index - 1));
    return WriteRingBlock(stream, SealRing(m_saveWork.Get(), SaveCipherKey())) ? S_OK : E_FAIL;
}

// Exchanges the information block and copies everything behind it byte for byte, without opening
// the body or the ring. The old file stays in place until the commit.
HRESULT KLibScenario::ReplaceFileSafely(const char* path, IKCDBNode* info) {
    if (!path || !*path || !info) return E_FAIL;
    ref_ptr<KLibFileStream> source = ref_ptr<KLibFileStream>::New();
    if (!source->Open(path, "rb")) return E_FAIL;
    const std::uint32_t total = source->GetSize();
    std::uint8_t header[kScSaveHeaderSize];
    if (FAILED(ReadSaveHeader(source.Get(), header))) return E_FAIL;
    const std::uint32_t oldInfoLength = LoadLittle32(header + kSaveInfoLengthAt);
    // Unlike the readers above, this refuses a file too short for its stated information block,
    // because it is about to be replaced.
    if (!SkipBytes(source.Get(), oldInfoLength)) return E_FAIL;
    const std::uint32_t rest = BytesLeft(source.Get());

    ref_ptr<IKBuffer> image = ImageOf(info);
    if (!image) return E_FAIL;
    // A file of 1000 bytes whose information block grows from 100 to 150 must come out at 1050.
    // The writes below are added up and compared with this once, before the commit.
    const std::uint64_t expected = std::uint64_t{total} - oldInfoLength + image->GetSize();
    // Just this length changes in the header; the others still describe the blocks that are copied
    // over.
    StoreLittle32(header + kSaveInfoLengthAt, image->GetSize());

    // Taken before the commit, while the path still names the old file, so that its times can be
    // given to the new one.
    const platform::FileFacts facts = platform::GetFileFacts(path);
    ref_ptr<KLibAtomicFileStream> target = ref_ptr<KLibAtomicFileStream>::New();
    if (!target->Open(path)) return E_FAIL;
    std::uint64_t written = 0;
    if (WriteAll(target.Get(), header, kScSaveHeaderSize)) written += kScSaveHeaderSize;
    if (WriteAll(target.Get(), image->GetPointer(), image->GetSize())) written += image->GetSize();
    if (rest > 0) written += CopyStream(target.Get(), source.Get(), rest);
    // Closed before the commit because Windows can refuse to replace a file that is still open.
    source->Close();
    if (written != expected || !target->Commit()) return E_FAIL;
    // Linux keeps no creation time that could be set; the other two follow.
    if (facts.exists) platform::SetFileTimes(path, facts.lastAccessTime, facts.lastWriteTime);
    return S_OK;
}
