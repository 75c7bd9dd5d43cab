// The save file: its header, writing and reading its blocks, loading a save
// back into the player, damaged and hostile files, the crash-safe file
// writes, the automatic-save enumeration, the information rewrite and the
// resume image of an earlier page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "data/mem_stream.h"
#include "platform/files/file_facts.h"
#include "platform/system/clock.h"
#include "scenario/page_ring.h"
#include "scenario/save_image.h"
#include "tests/data/temp_folder.h"
#include "tests/scenario/null_director.h"
#include "tests/scenario/scenario_test_support.h"

namespace save_file_test {

using namespace klib_scenario;

std::vector<std::uint8_t> HeaderWith(const std::string& appName, const char* dataName) {
    std::vector<std::uint8_t> header(kScSaveHeaderSize);
    BuildSaveHeader(header.data(), appName, dataName, 1, 2, 3);
    return header;
}

TEST(SaveHeaderTest, ChecksumOfKnownHeaders) {
    EXPECT_EQ(SaveHeaderChecksum(HeaderWith("", nullptr).data()), 227908u);
    EXPECT_EQ(SaveHeaderChecksum(HeaderWith("abc", "SaveData").data()), 234084u);
}

TEST(SaveHeaderTest, OnlyTheSignatureAndNamesAreCovered) {
    const std::vector<std::uint8_t> good = HeaderWith("abc", "autosave");
    ASSERT_TRUE(IsSaveHeaderValid(good.data(), "abc"));
    struct Case {
        std::uint32_t at;
        bool valid;
    };
    // Byte 0 weighs nothing, but the signature catches it; bytes from 536 on
    // are not covered at all.
    const Case cases[] = {{0, false}, {1, false}, {19, false}, {20, false}, {275, false}, {276, false},
                          {531, false}, {532, false}, {536, true}, {544, true}, {608, true}, {611, true}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> changed = good;
        changed[c.at] ^= 0x01;
        EXPECT_EQ(IsSaveHeaderValid(changed.data(), "abc"), c.valid) << c.at;
    }
}

TEST(SaveHeaderTest, ApplicationNamesMustMatch) {
    EXPECT_FALSE(IsSaveHeaderValid(HeaderWith("abc", nullptr).data(), "abcd"));
    EXPECT_FALSE(IsSaveHeaderValid(HeaderWith("abcd", nullptr).data(), "abc"));
    // A name of 256 characters or more fills the field with no terminator
    // and is compared over 256.
    const std::string longName(300, 'n');
    const std::vector<std::uint8_t> header = HeaderWith(longName, nullptr);
    EXPECT_EQ(header[kSaveAppNameAt + 255], 'n');
    EXPECT_EQ(header[kSaveDataNameAt], 'S');
    EXPECT_TRUE(IsSaveHeaderValid(header.data(), longName));
    EXPECT_TRUE(IsSaveHeaderValid(header.data(), std::string(256, 'n')));
    EXPECT_EQ(SaveHeaderDataName(HeaderWith("", nullptr).data()), "SaveData");
    EXPECT_EQ(SaveHeaderDataName(HeaderWith("", std::string(400, 'd').c_str()).data()), std::string(256, 'd'));
}

TEST(SaveHeaderTest, UnpackedLengthsBeyondWhatThePackerMakesAreRefused) {
    EXPECT_TRUE(IsUnpackedLengthPlausible(27, 1));
    EXPECT_FALSE(IsUnpackedLengthPlausible(28, 1));
    EXPECT_FALSE(IsUnpackedLengthPlausible(0, 10));
    EXPECT_FALSE(IsUnpackedLengthPlausible(kSaveMaxUnpacked + 1, 0xFFFFFFFFu));
}

// A player with its members in reach, as the game's own player has them.
class SavingPlayer : public KLibScenario {
public:
    ~SavingPlayer() override { Clear(); }
    using KLibScenario::m_autoSaveFolder;
    using KLibScenario::m_earlierPlayTime;
    using KLibScenario::m_director;
    using KLibScenario::m_history;
    using KLibScenario::m_saveWork;
    using KLibScenario::m_snapshot;
    using KLibScenario::m_stack;
};

// The information the game's director writes, so that the block is not empty.
class InfoDirector : public NullDirector {
public:
    HRESULT FillSaveInfo(IKCDBNode* info) override {
        info->SetString("game/name", "chapter one");
        return S_OK;
    }
};

const std::vector<std::string> kScript = {
    kRowHeader,          Row("1", "@start"), Row("2", "", "page one"), Row("3", "", "page two"),
    Row("4", "", "page three"), Row("5", "&sub"), Row("6", "", "in sub"), Row("7", "$return"),
};

class SaveFileTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        player = NewPlayer();
    }
    void TearDown() override {
        KLibAtomicFileStream::SetFaultsForTesting({});
        player.Reset();
        ScenarioTest::TearDown();
    }

    ref_ptr<SavingPlayer> NewPlayer() {
        ref_ptr<SavingPlayer> made = ref_ptr<SavingPlayer>::New();
        EXPECT_EQ(made->Init(systemRoot.Get(), false), S_OK);
        EXPECT_EQ(Append(*made, kScript, "main"), S_OK);
        return made;
    }

    // One page as the game shows it: the snapshot refreshed at the row, the
    // page captured, then a new uid after a page with text.
    void ShowPage(SavingPlayer& shown, const std::string& text, bool complete = true) {
        shown.GetPageNode()->SetString("text/text", text);
        shown.UpdateSnapshot("");
        shown.Capture(shown.GetPageNode(), complete);
        shown.NewSaveUid();
    }

    // A game at its third page, with a local variable, a call into "sub".
    void PlayThreePages() {
        ASSERT_EQ(player->StartNewGame("start"), S_OK);
        player->NewSaveUid();
        player->GetLocalNode()->SetLong("vars/apples", 7);
        ShowPage(*player, "page one");
        ShowPage(*player, "page two");
        ASSERT_EQ(player->SeekLine("start", 4), S_OK);
        player->m_stack.emplace_back();
        ASSERT_EQ(player->SeekLine("sub", 6), S_OK);
        ShowPage(*player, "page three");
    }

    std::vector<std::uint8_t> SaveBytes(SavingPlayer& saved) {
        auto stream = ref_ptr<KLibMemStream>::New();
        EXPECT_EQ(saved.SaveToStream(stream.Get(), nullptr), S_OK);
        std::vector<std::uint8_t> bytes(stream->GetSize());
        stream->Seek(0);
        stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }
    static ref_ptr<KLibMemStream> StreamOf(const std::vector<std::uint8_t>& bytes) {
        auto stream = ref_ptr<KLibMemStream>::New();
        if (!bytes.empty()) stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        stream->Seek(0);
        return stream;
    }
    // Where the ring block starts: after header, information, thumbnail and body.
    static std::uint32_t RingBlockAt(const std::vector<std::uint8_t>& bytes) {
        const std::uint32_t info = LoadLittle32(&bytes[kSaveInfoLengthAt]);
        const std::uint32_t thumbAt = kScSaveHeaderSize + info;
        return thumbAt + 4 + LoadLittle32(&bytes[thumbAt]) + LoadLittle32(&bytes[kSavePackedAt]);
    }

    // The player's save with a call stack of that many frames; with
    // `positions` each names a place the script holds, else each is an
    // empty record (a smaller file to pack).
    std::vector<std::uint8_t> SaveWithFrames(std::int32_t frames, bool positions) {
        ref_ptr<IKCDBNode> sequence = NewSettingsNode();
        for (std::int32_t i = 0; i < frames; ++i) {
            IKCDBNode* frame = sequence->GetOrCreateNode(std::to_string(i).c_str());
            if (!positions) continue;
            frame->SetString("label", "start");
            frame->SetLong("lineno", 2);
        }
        player->m_snapshot.sequence = sequence;
        std::vector<std::uint8_t> bytes = SaveBytes(*player);
        player->m_snapshot.sequence.Reset();
        return bytes;
    }
    // Whether the save screen's first read finds the call stack bounded, and
    // what the load answers, within a guard against a hang.
    void ExpectLoadAnswers(const std::vector<std::uint8_t>& bytes, HRESULT expected, std::int32_t frames) {
        std::uint8_t header[kScSaveHeaderSize];
        IKCDBNode* tree = nullptr;
        ASSERT_EQ(player->ReadSaveTree(StreamOf(bytes).Get(), header, &tree), S_OK);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(HasBoundedCallStack(*tree), expected == S_OK);
        tree->Release();

        ref_ptr<SavingPlayer> loaded = NewPlayer();
        const std::uint32_t start = platform::TickMilliseconds();
        EXPECT_EQ(loaded->LoadFromStream(StreamOf(bytes).Get()), expected);
        EXPECT_LT(platform::TickMilliseconds() - start, 60000u);
        if (expected == S_OK) {
            EXPECT_EQ(loaded->m_stack.size(), static_cast<std::size_t>(frames));
        }
    }

    TempFolder folder;
    ref_ptr<SavingPlayer> player;
};

TEST_F(SaveFileTest, ALoadedSaveRestoresTheGameAsSaved) {
    PlayThreePages();
    auto director = ref_ptr<InfoDirector>::New();
    player->m_director = director;
    const std::vector<std::uint8_t> bytes = SaveBytes(*player);
    player->m_director.Reset();
    const std::string uid = player->GetLocalNode()->GetString("game/save/uid");

    ref_ptr<SavingPlayer> loaded = NewPlayer();
    ASSERT_EQ(loaded->LoadFromStream(StreamOf(bytes).Get()), S_OK);
    EXPECT_STREQ(loaded->GetPageNode()->GetString("text/text"), "page three");
    EXPECT_EQ(loaded->GetLocalNode()->GetLong("vars/apples"), 7);
    EXPECT_EQ(std::string(loaded->GetLocalNode()->GetString("autosave/lastload_saveuid")),
              loaded->GetLocalNode()->GetString("game/save/uid"));
    // The snapshot was taken before the third page's new uid.
    EXPECT_NE(std::string(loaded->GetLocalNode()->GetString("game/save/uid")), uid);
    // The call stack: entry 0 at the bottom.
    ASSERT_EQ(loaded->m_stack.size(), 2u);
    EXPECT_EQ(loaded->m_stack[0].pos.labelKey, "start");
    EXPECT_EQ(loaded->m_stack[0].lineNo, 4);
    EXPECT_EQ(loaded->m_stack[1].pos.labelKey, "sub");
    EXPECT_EQ(loaded->m_stack[1].lineNo, 6);
    // The history of the snapshot, newest first, and the ring as saved.
    ASSERT_EQ(loaded->GetHistoryCount(), 2u);
    EXPECT_STREQ(loaded->GetHistoryEntry(0)->GetString("text/text"), "page two");
    EXPECT_STREQ(loaded->GetHistoryEntry(1)->GetString("text/text"), "page one");
    EXPECT_EQ(loaded->m_saveWork->GetLong("last_node"), 3);
    EXPECT_STREQ(loaded->m_saveWork->FindNode("2/page")->GetString("text/text"), "page three");

    // The information block is what the director filled.
    std::uint8_t header[kScSaveHeaderSize];
    IKCDBNode* info = nullptr;
    IKStream* thumbnail = nullptr;
    ASSERT_EQ(loaded->ReadSaveInfo(StreamOf(bytes).Get(), header, &thumbnail, &info), S_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetString("game/name"), "chapter one");
    info->Release();
    // No picture class in this suite: no thumbnail.
    EXPECT_EQ(thumbnail, nullptr);
    EXPECT_EQ(SaveHeaderDataName(header), "SaveData");
}

TEST_F(SaveFileTest, BlocksFollowEachOtherAsTheHeaderSays) {
    PlayThreePages();
    const std::vector<std::uint8_t> bytes = SaveBytes(*player);
    // No director: the information block is an empty tree's image.
    const std::uint32_t info = LoadLittle32(&bytes[kSaveInfoLengthAt]);
    EXPECT_GT(info, 0u);
    EXPECT_EQ(LoadLittle32(&bytes[kScSaveHeaderSize + info]), 0u);  // T
    const std::uint32_t ringAt = RingBlockAt(bytes);
    ASSERT_LE(ringAt + 8, bytes.size());
    EXPECT_EQ(ringAt + 8 + LoadLittle32(&bytes[ringAt + 4]), bytes.size());

    // The resume image has no information block at all.
    auto resume = ref_ptr<KLibMemStream>::New();
    ASSERT_EQ(player->WriteResumeImage(resume.Get(), 0), S_OK);
    std::vector<std::uint8_t> image(resume->GetSize());
    resume->Seek(0);
    resume->Read(image.data(), static_cast<std::uint32_t>(image.size()));
    EXPECT_EQ(LoadLittle32(&image[kSaveInfoLengthAt]), 0u);
    EXPECT_EQ(LoadLittle32(&image[kScSaveHeaderSize]), 0u);
}

TEST_F(SaveFileTest, AFileEndingAfterTheStateBodyLoadsWithAnEmptyRing) {
    PlayThreePages();
    std::vector<std::uint8_t> bytes = SaveBytes(*player);
    bytes.resize(RingBlockAt(bytes));
    ref_ptr<SavingPlayer> loaded = NewPlayer();
    ASSERT_EQ(loaded->LoadFromStream(StreamOf(bytes).Get()), S_OK);
    EXPECT_EQ(loaded->m_saveWork->GetNodeCount(), 0u);
    EXPECT_EQ(loaded->m_saveWork->GetLong("last_node"), 0);
}

TEST_F(SaveFileTest, AnotherCipherKeyMakesTheBodyUnreadable) {
    PlayThreePages();
    const std::vector<std::uint8_t> bytes = SaveBytes(*player);
    systemRoot->SetString("app/productname_a", "SomethingElse");
    ref_ptr<SavingPlayer> loaded = NewPlayer();
    EXPECT_EQ(loaded->CheckSaveStream(StreamOf(bytes).Get()), S_OK);
    std::uint8_t header[kScSaveHeaderSize];
    IKCDBNode* tree = nullptr;
    EXPECT_EQ(loaded->ReadSaveTree(StreamOf(bytes).Get(), header, &tree), E_FAIL);
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(loaded->LoadFromStream(StreamOf(bytes).Get()), kScLoadBadBody);
}

// Every cut and many random changes give a code, never a crash, and a
// length beyond the file is refused before anything is allocated from it.
TEST_F(SaveFileTest, DamagedFilesGiveTheirCodes) {
    PlayThreePages();
    const std::vector<std::uint8_t> bytes = SaveBytes(*player);
    const std::uint32_t ringAt = RingBlockAt(bytes);
    ref_ptr<SavingPlayer> loaded = NewPlayer();
    for (std::uint32_t cut = 0; cut < ringAt; cut += (cut < 700 ? 1 : 13)) {
        std::vector<std::uint8_t> shortFile(bytes.begin(), bytes.begin() + cut);
        const HRESULT expected = cut < kScSaveHeaderSize ? kScLoadBadHeader : kScLoadBadBody;
        EXPECT_EQ(loaded->LoadFromStream(StreamOf(shortFile).Get()), expected) << cut;
    }
    for (std::uint32_t cut = ringAt; cut <= bytes.size(); ++cut) {
        std::vector<std::uint8_t> shortFile(bytes.begin(), bytes.begin() + cut);
        EXPECT_EQ(loaded->LoadFromStream(StreamOf(shortFile).Get()), S_OK) << cut;
    }

    struct Field {
        std::uint32_t at;
        std::uint32_t value;
        HRESULT expected;
    };
    const std::uint32_t thumbAt = kScSaveHeaderSize + LoadLittle32(&bytes[kSaveInfoLengthAt]);
    const Field fields[] = {
        {kSaveInfoLengthAt, 0xFFFFFFF0u, kScLoadBadBody}, {kSavePackedAt, 0xFFFFFFF0u, kScLoadBadBody},
        {kSaveUnpackedAt, 0xFFFFFFF0u, kScLoadBadBody},   {kSaveUnpackedAt, 1, kScLoadBadBody},
        {thumbAt, 0xFFFFFFF0u, kScLoadBadBody},           {ringAt, 0xFFFFFFF0u, S_OK},
        {ringAt + 4, 0xFFFFFFF0u, S_OK},                  {kSaveChecksumAt, 5, kScLoadBadHeader},
    };
    for (const Field& field : fields) {
        std::vector<std::uint8_t> changed = bytes;
        StoreLittle32(&changed[field.at], field.value);
        EXPECT_EQ(loaded->LoadFromStream(StreamOf(changed).Get()), field.expected) << field.at;
        std::uint8_t header[kScSaveHeaderSize];
        IKCDBNode* info = nullptr;
        IKStream* thumbnail = nullptr;
        loaded->ReadSaveInfo(StreamOf(changed).Get(), header, &thumbnail, &info);
        if (info) info->Release();
        if (thumbnail) thumbnail->Release();
    }

    std::mt19937 random(59);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> changed = bytes;
        for (int n = 0; n < 4; ++n) changed[kScSaveHeaderSize + random() % (changed.size() - kScSaveHeaderSize)] = random();
        const HRESULT result = loaded->LoadFromStream(StreamOf(changed).Get());
        EXPECT_TRUE(result == S_OK || result == kScLoadBadBody || result == kScLoadNoPosition) << round;
    }
}

TEST_F(SaveFileTest, PositionsMissingFromTheScenarioAreReported) {
    PlayThreePages();
    const std::vector<std::uint8_t> bytes = SaveBytes(*player);
    ref_ptr<SavingPlayer> loaded = ref_ptr<SavingPlayer>::New();
    ASSERT_EQ(loaded->Init(systemRoot.Get(), false), S_OK);
    std::vector<std::string> withoutSub(kScript.begin(), kScript.begin() + 5);
    ASSERT_EQ(Append(*loaded, withoutSub, "main"), S_OK);
    EXPECT_TRUE(loaded->HasScriptLine("start", 4));
    EXPECT_FALSE(loaded->HasScriptLine("start", 99));
    EXPECT_FALSE(loaded->HasScriptLine("sub", 6)) << "the position the load looks for";
    EXPECT_EQ(loaded->LoadFromStream(StreamOf(bytes).Get()), kScLoadNoPosition);
    // What came before that step stays.
    EXPECT_EQ(loaded->GetLocalNode()->GetLong("vars/apples"), 7);
}

TEST_F(SaveFileTest, SaveToFileReplacesTheOldSaveOnlyWhenComplete) {
    PlayThreePages();
    const std::string path = folder.File("save01.sav");
    ASSERT_EQ(player->SaveToFile(path.c_str(), nullptr), S_OK);
    const std::vector<std::uint8_t> old = TempFolder::ReadAll(path);
    ShowPage(*player, "page four");

    std::vector<KLibAtomicFileStream::Faults> faults;
    for (std::int64_t limit : {0, 100, 612, 700, 2000}) faults.push_back({limit, false, false, false});
    faults.push_back({-1, true, false, false});
    faults.push_back({-1, false, true, false});
    faults.push_back({-1, false, false, true});
    for (const auto& fault : faults) {
        KLibAtomicFileStream::SetFaultsForTesting(fault);
        EXPECT_EQ(player->SaveToFile(path.c_str(), nullptr), E_FAIL) << fault.writeLimit;
        EXPECT_EQ(TempFolder::ReadAll(path), old);
        // No temporary is left: the save is all the folder holds.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    }
    KLibAtomicFileStream::SetFaultsForTesting({});
    EXPECT_EQ(player->SaveToFile(path.c_str(), nullptr), S_OK);
    EXPECT_NE(TempFolder::ReadAll(path), old);
    EXPECT_EQ(player->CheckSaveFile(path.c_str()), S_OK);

    EXPECT_EQ(player->SaveToFile(folder.File("missing/save.sav").c_str(), nullptr), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    EXPECT_EQ(player->CheckSaveFile(folder.File("none.sav").c_str()), E_FAIL);
}

TEST_F(SaveFileTest, ReadersNeverChangeADamagedFile) {
    PlayThreePages();
    std::vector<std::uint8_t> bytes = SaveBytes(*player);
    std::vector<std::uint8_t> badChecksum = bytes;
    badChecksum[kSaveChecksumAt] ^= 0xFF;
    const std::string damaged = folder.File("checksum.sav");
    TempFolder::WriteAll(damaged, badChecksum);
    auto someInfo = ref_ptr<KLibCDBNode>::New();
    EXPECT_EQ(player->CheckSaveFile(damaged.c_str()), E_FAIL);
    EXPECT_EQ(player->ReplaceFileSafely(damaged.c_str(), someInfo.Get()), E_FAIL);
    EXPECT_EQ(TempFolder::ReadAll(damaged), badChecksum);
    for (std::size_t size : {std::size_t{0}, std::size_t{611}, std::size_t{612}, std::size_t{900}}) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + size);
        const std::string path = folder.File("cut.sav");
        TempFolder::WriteAll(path, cut);
        std::uint8_t header[kScSaveHeaderSize];
        IKCDBNode* tree = nullptr;
        EXPECT_EQ(player->ReadSaveTreeFile(path.c_str(), header, &tree), E_FAIL) << size;
        // A good header is all the rewrite asks for; a bad one stops it.
        if (size < kScSaveHeaderSize) {
            auto info = ref_ptr<KLibCDBNode>::New();
            EXPECT_EQ(player->ReplaceFileSafely(path.c_str(), info.Get()), E_FAIL) << size;
        }
        EXPECT_EQ(player->LoadFromStream(StreamOf(cut).Get()),
                  size < kScSaveHeaderSize ? kScLoadBadHeader : kScLoadBadBody);
        EXPECT_EQ(TempFolder::ReadAll(path), cut);
    }
}

TEST_F(SaveFileTest, ReplaceFileSafelyRewritesOnlyTheInformation) {
    PlayThreePages();
    const std::string path = folder.File("save02.sav");
    ASSERT_EQ(player->SaveToFile(path.c_str(), nullptr), S_OK);
    const std::vector<std::uint8_t> old = TempFolder::ReadAll(path);
    const std::uint64_t oldTime = 132000000000000000ull;
    ASSERT_TRUE(platform::SetFileTimes(path, oldTime, oldTime));

    auto info = ref_ptr<KLibCDBNode>::New();
    info->SetString("game/name", "renamed save");
    info->SetLong("game/star", 3);
    ASSERT_EQ(player->ReplaceFileSafely(path.c_str(), info.Get()), S_OK);
    const std::vector<std::uint8_t> now = TempFolder::ReadAll(path);
    const std::uint32_t oldInfo = LoadLittle32(&old[kSaveInfoLengthAt]);
    const std::uint32_t newInfo = LoadLittle32(&now[kSaveInfoLengthAt]);
    ASSERT_EQ(now.size(), old.size() - oldInfo + newInfo);
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + kSaveInfoLengthAt, now.begin()));
    EXPECT_TRUE(std::equal(old.begin() + kScSaveHeaderSize + oldInfo, old.end(), now.begin() + kScSaveHeaderSize + newInfo));
    EXPECT_EQ(platform::GetFileFacts(path).lastWriteTime, oldTime);

    std::uint8_t header[kScSaveHeaderSize];
    IKCDBNode* read = nullptr;
    ASSERT_EQ(player->ReadSaveInfoFile(path.c_str(), header, nullptr, &read), S_OK);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetString("game/name"), "renamed save");
    read->Release();
    EXPECT_EQ(player->ReplaceFileSafely(path.c_str(), nullptr), E_FAIL);
}

TEST_F(SaveFileTest, AutomaticSavesAreFoundByTheirHeadersDataName) {
    PlayThreePages();
    const std::string autoFolder = folder.File("AUTOSAVE") + "/";
    std::filesystem::create_directory(autoFolder);
    player->m_autoSaveFolder = autoFolder;
    ASSERT_EQ(player->SaveToFile((autoFolder + "b_abort_named_auto.sav").c_str(), "abort"), S_OK);
    ASSERT_EQ(player->SaveToFile((autoFolder + "a_autosave.sav").c_str(), "autosave"), S_OK);
    ASSERT_EQ(player->SaveToFile((autoFolder + "c_copied.SAV").c_str(), nullptr), S_OK);
    ASSERT_EQ(player->SaveToFile((autoFolder + "d_other.txt").c_str(), "abort"), S_OK);
    TempFolder::WriteAll(autoFolder + "e_broken.sav", {1, 2, 3});

    auto found = [&](const char* filter) {
        std::vector<std::string> names;
        player->BeginAutoSaveEnum(filter);
        ScAutoSaveEntry entry{};
        while (player->NextAutoSaveFile(&entry))
            names.push_back(std::filesystem::path(entry.path).filename().string());
        EXPECT_FALSE(player->NextAutoSaveFile(&entry));
        player->EndAutoSaveEnum();
        return names;
    };
    EXPECT_EQ(found("abort"), std::vector<std::string>{"b_abort_named_auto.sav"});
    EXPECT_EQ(found(nullptr), (std::vector<std::string>{"a_autosave.sav", "b_abort_named_auto.sav", "c_copied.SAV"}));
    // With no folder the filter stays.
    player->BeginAutoSaveEnum("autosave");
    player->m_autoSaveFolder.clear();
    player->BeginAutoSaveEnum("abort");
    player->m_autoSaveFolder = autoFolder;
    ScAutoSaveEntry entry{};
    ASSERT_TRUE(player->NextAutoSaveFile(&entry));
    EXPECT_EQ(std::filesystem::path(entry.path).filename().string(), "a_autosave.sav");
    EXPECT_EQ(entry.lastWriteTime, platform::GetFileFacts(entry.path).lastWriteTime);
    player->EndAutoSaveEnum();
}

// The save's bytes with its ring block replaced by the ring given, packed and
// enciphered as the game writes it.
std::vector<std::uint8_t> WithRing(std::vector<std::uint8_t> bytes, std::uint32_t ringAt, IKCDBNode* ring,
                                   const std::string& key) {
    IKBuffer* raw = nullptr;
    const std::uint32_t length = ring->SaveToBuffer(&raw);
    ref_ptr<IKBuffer> image;
    image.ResetCom(raw);
    if (raw) raw->Release();
    ref_ptr<IKBuffer> body = SealSaveBody(image->GetPointer(), length, key);
    bytes.resize(ringAt + 8);
    StoreLittle32(&bytes[ringAt], length);
    StoreLittle32(&bytes[ringAt + 4], body->GetSize());
    const auto* sealed = static_cast<const std::uint8_t*>(body->GetPointer());
    bytes.insert(bytes.end(), sealed, sealed + body->GetSize());
    return bytes;
}

// A ring's numbered entries, smallest first, and whether its counters span
// exactly them.
std::vector<std::int32_t> RingEntries(IKCDBNode* ring) {
    std::vector<std::int32_t> numbers;
    for (std::int32_t n = -10; n < 100; ++n)
        if (ring->FindChild(std::to_string(n).c_str())) numbers.push_back(n);
    return numbers;
}
bool CountersSpanEntries(IKCDBNode* ring) {
    const std::vector<std::int32_t> numbers = RingEntries(ring);
    const std::int64_t first = ring->GetLong("first_node");
    const std::int64_t last = ring->GetLong("last_node");
    return last - first == static_cast<std::int64_t>(numbers.size()) &&
           (numbers.empty() || (numbers.front() == first && numbers.back() == last - 1));
}

// A shared save's ring counters are the file's word only: whatever they say,
// the loaded ring agrees with the entries it holds, and the pages after the
// load, the history request and a resume walk only those entries. Counters
// far apart used to make the next page remove two billion entries one by one.
TEST_F(SaveFileTest, HostileRingCountersAreRebuiltFromTheEntries) {
    PlayThreePages();
    const std::vector<std::uint8_t> bytes = SaveBytes(*player);
    const std::uint32_t ringAt = RingBlockAt(bytes);
    struct Case {
        const char* name;
        std::int32_t first;
        std::int32_t last;
        std::vector<std::int32_t> entries;
        std::int32_t firstAfter;  // the counters once loaded
        std::int32_t lastAfter;
    };
    const Case cases[] = {
        {"as written", 0, 3, {0, 1, 2}, 0, 3},
        {"0 to two billion", 0, 2000000000, {0, 1, 2}, 0, 3},
        {"both near the top", 2147483000, 2147483647, {0, 1, 2}, 0, 3},
        {"negative first", -5, 3, {0, 1, 2}, 0, 3},
        {"both negative", -2000000000, -1999999997, {0, 1, 2}, 0, 3},
        {"reversed", 3, 0, {0, 1, 2}, 0, 3},
        {"past the entries", 0, 10, {0, 1, 2}, 0, 3},
        {"first past last entry", 7, 10, {0, 1, 2}, 0, 3},
        {"a gap keeps the newest run", 0, 7, {0, 1, 5, 6}, 5, 7},
        {"no entries", 0, 2000000000, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IKCDBNode> ring = ref_ptr<KLibCDBNode>::New();
        ring->SetLong("first_node", c.first);
        ring->SetLong("last_node", c.last);
        for (std::int32_t n : c.entries) {
            IKCDBNode* entry = player->m_saveWork->FindChild(std::to_string(n % 3).c_str());
            ASSERT_NE(entry, nullptr);
            ring->GetOrCreateNode(std::to_string(n).c_str())->Copy(entry);
        }
        ref_ptr<SavingPlayer> loaded = NewPlayer();
        ASSERT_EQ(loaded->LoadFromStream(
                      StreamOf(WithRing(bytes, ringAt, ring.Get(), "BrightKettleTrial1")).Get()),
                  S_OK);
        // The limit the configuration would give, which trims the ring.
        loaded->SetHistoryLimit(3, 3);
        EXPECT_EQ(loaded->m_saveWork->GetLong("first_node"), c.firstAfter);
        EXPECT_EQ(loaded->m_saveWork->GetLong("last_node"), c.lastAfter);
        EXPECT_TRUE(CountersSpanEntries(loaded->m_saveWork.Get()));

        // Two more pages, a menu, the history screen's request and a resume.
        for (const char* text : {"after one", "after two"}) ShowPage(*loaded, text);
        loaded->RecordMenu({"yes", "no"}, 0);
        EXPECT_TRUE(CountersSpanEntries(loaded->m_saveWork.Get()));
        EXPECT_LE(RingEntries(loaded->m_saveWork.Get()).size(), 3u);
        ASSERT_TRUE(loaded->BuildHistoryRequest());
        auto resume = ref_ptr<KLibMemStream>::New();
        if (SUCCEEDED(loaded->WriteResumeImage(resume.Get(), 0))) {
            resume->Seek(0);
            EXPECT_EQ(loaded->LoadFromStream(resume.Get()), S_OK);
        }
    }
}

// A saved call stack deeper than any the game makes is refused as damaged
// before a frame is sought: each seek walks the script's rows from its
// label, and a million frames used to hold the load for most of a minute.
TEST_F(SaveFileTest, ACallStackDeeperThanTheGameMakesIsRefusedBeforeAnySeek) {
    PlayThreePages();
    for (const std::int32_t frames : {kScMostCallFrames, kScMostCallFrames + 1}) {
        SCOPED_TRACE(frames);
        ExpectLoadAnswers(SaveWithFrames(frames, true), frames <= kScMostCallFrames ? S_OK : kScLoadBadBody, frames);
    }
}

// The million frames of the save that froze the load (its own fixture: the
// save alone takes many seconds to make under the sanitizers).
class DeepCallStackSaveTest : public SaveFileTest {};

TEST_F(DeepCallStackSaveTest, AMillionFramesAreRefused) {
    PlayThreePages();
    ExpectLoadAnswers(SaveWithFrames(1000000, false), kScLoadBadBody, 1000000);
}

// A ring whose counters sit at the top of their 32-bit range starts again
// from 0 when loaded: the next page's number used to wrap negative, trimming
// stopped for good and every page stayed in the ring, and the backlog's
// resume found no entry.
TEST_F(SaveFileTest, ARingAtTheTopOfTheCountersIsRenumberedAndKeepsTrimming) {
    PlayThreePages();
    const std::vector<std::uint8_t> bytes = SaveBytes(*player);
    const std::uint32_t ringAt = RingBlockAt(bytes);
    constexpr std::int32_t kTop = 2147483647;
    constexpr std::int32_t kWrapped = -kTop - 1;  // what kTop + 1 became as 32 bits
    struct Case {
        const char* name;
        std::int32_t first;
        std::int32_t last;
        std::vector<std::int32_t> entries;
        std::size_t kept;  // entries once loaded
    };
    const Case cases[] = {
        {"empty at the top", kTop, kTop, {}, 0},
        {"full to the top", kTop - 3, kTop, {kTop - 3, kTop - 2, kTop - 1}, 3},
        {"a few numbers left", kTop - 40, kTop - 37, {kTop - 40, kTop - 39, kTop - 38}, 3},
        // Saved by a game whose counter had wrapped: the leftovers go.
        {"wrapped already", kTop, kWrapped + 2, {kTop, kWrapped, kWrapped + 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IKCDBNode> ring = ref_ptr<KLibCDBNode>::New();
        ring->SetLong("first_node", c.first);
        ring->SetLong("last_node", c.last);
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            IKCDBNode* entry = player->m_saveWork->FindChild(std::to_string(i).c_str());
            ASSERT_NE(entry, nullptr);
            ring->GetOrCreateNode(std::to_string(c.entries[i]).c_str())->Copy(entry);
        }
        ref_ptr<SavingPlayer> loaded = NewPlayer();
        ASSERT_EQ(loaded->LoadFromStream(
                      StreamOf(WithRing(bytes, ringAt, ring.Get(), "BrightKettleTrial1")).Get()),
                  S_OK);
        EXPECT_EQ(loaded->m_saveWork->GetLong("first_node"), 0);
        EXPECT_EQ(loaded->m_saveWork->GetLong("last_node"), static_cast<std::int32_t>(c.kept));
        EXPECT_EQ(loaded->m_saveWork->GetNodeCount(), c.kept);
        if (c.kept == 3) {
            EXPECT_STREQ(loaded->m_saveWork->FindNode("2/page")->GetString("text/text"), "page three");
        }

        loaded->SetHistoryLimit(3, 3);
        for (int page = 0; page < 50; ++page) ShowPage(*loaded, "after " + std::to_string(page));
        EXPECT_LE(loaded->m_saveWork->GetNodeCount(), 3u);
        EXPECT_GE(loaded->m_saveWork->GetLong("first_node"), 0);
        EXPECT_TRUE(CountersSpanEntries(loaded->m_saveWork.Get()));

        // The backlog's resume goes back to the page before the newest.
        auto resume = ref_ptr<KLibMemStream>::New();
        ASSERT_EQ(loaded->WriteResumeImage(resume.Get(), 0), S_OK);
        resume->Seek(0);
        ref_ptr<SavingPlayer> resumed = NewPlayer();
        ASSERT_EQ(resumed->LoadFromStream(resume.Get()), S_OK);
        EXPECT_STREQ(resumed->GetPageNode()->GetString("text/text"), "after 48");
    }
}

// A ring that runs out of numbers while the game goes on starts again from 0
// instead of storing a wrapped counter.
TEST(PageRingTest, TheNextNumberAtTheTopRenumbersTheRingFromZero) {
    ref_ptr<IKCDBNode> ring = ref_ptr<KLibCDBNode>::New();
    ring->SetLong("first_node", 2147483645);
    ring->SetLong("last_node", 2147483647);
    ring->GetOrCreateNode("2147483645")->SetString("page", "older");
    ring->GetOrCreateNode("2147483646")->SetString("page", "newer");
    EXPECT_EQ(klib_scenario::TakeNextRingNumber(*ring), 2);
    EXPECT_EQ(ring->GetLong("first_node"), 0);
    EXPECT_EQ(ring->GetLong("last_node"), 3);
    EXPECT_EQ(ring->GetNodeCount(), 2u);
    EXPECT_STREQ(ring->FindNode("0")->GetString("page"), "older");
    EXPECT_STREQ(ring->FindNode("1")->GetString("page"), "newer");
    EXPECT_EQ(klib_scenario::TakeNextRingNumber(*ring), 3);
}

// Trimming removes what the ring holds below the kept range, however far the
// counters lie from the entries.
TEST(PageRingTest, TrimmingIsBoundedByTheEntriesPresent) {
    struct Case {
        std::int32_t first;
        std::int64_t newest;
        std::vector<std::int32_t> kept;
    };
    const Case cases[] = {
        {0, 4, {2, 3, 4}},
        {0, 2000000000, {}},
        {-2000000000, 4, {2, 3, 4}},
        {3, 4, {0, 1, 2, 3, 4}},  // nothing to trim: the entries below first are not looked at
    };
    for (const Case& c : cases) {
        ref_ptr<IKCDBNode> ring = ref_ptr<KLibCDBNode>::New();
        for (std::int32_t n = 0; n <= 4; ++n) ring->GetOrCreateNode(std::to_string(n).c_str());
        ring->SetLong("first_node", c.first);
        klib_scenario::TrimPageRing(*ring, c.newest, 3);
        EXPECT_EQ(RingEntries(ring.Get()), c.kept) << c.first << " " << c.newest;
        EXPECT_EQ(ring->GetLong("first_node"), std::max<std::int64_t>(c.first, c.newest - 2)) << c.newest;
    }
}

TEST_F(SaveFileTest, ResumeImageGoesBackToTheEarlierPage) {
    PlayThreePages();
    ShowPage(*player, "page four");
    // Ring entries 0..3 for pages one to four; history newest first.
    auto resume = ref_ptr<KLibMemStream>::New();
    ASSERT_EQ(player->WriteResumeImage(resume.Get(), 0), S_OK);
    EXPECT_EQ(player->m_saveWork->GetLong("last_node"), 3);
    EXPECT_EQ(player->m_saveWork->FindChild("3"), nullptr);
    resume->Seek(0);
    ref_ptr<SavingPlayer> loaded = NewPlayer();
    ASSERT_EQ(loaded->LoadFromStream(resume.Get()), S_OK);
    EXPECT_STREQ(loaded->GetPageNode()->GetString("text/text"), "page three");
    ASSERT_EQ(loaded->GetHistoryCount(), 2u);
    EXPECT_STREQ(loaded->GetHistoryEntry(0)->GetString("text/text"), "page two");

    // A ring of one entry resumes nowhere.
    player->m_saveWork = ref_ptr<KLibCDBNode>::New();
    player->m_saveWork->SetLong("first_node", 4);
    player->m_saveWork->SetLong("last_node", 5);
    player->m_saveWork->GetOrCreateNode("4");
    for (std::int32_t i : {-1, 0, 1, 2}) EXPECT_EQ(player->WriteResumeImage(resume.Get(), i), E_FAIL) << i;
}

}  // namespace save_file_test
