// The player's set-up and tear-down, its factory, its getters and the
// snapshot it rebuilds from a save tree.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "data/stream_mng.h"
#include "image/bg_codec.h"
#include "kernel/factory.h"
#include "kernel/if_singleton.h"
#include "kernel/job.h"
#include "scenario/scenario_factory.h"
#include "tests/fixtures/null_picture.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

// Records every mount the player asks for.
class FakeStreamMng final : public KLibCounted<IKStreamMng> {
public:
    // One recorded request. Both kinds share one list, so a test can check the order between a
    // first mount and the archives added after it.
    struct Call {
        std::string kind;
        std::string folder;
        std::string target;
        // Compares member by member; comparing whole lists of calls with EXPECT_EQ needs it.
        bool operator==(const Call&) const = default;
    };

    // Refusing every open makes the project look empty: a player using this manager finds neither
    // tables nor scripts.
    HRESULT Open(const char*, IKStream**) override { return E_FAIL; }
    std::int32_t Query(const char*) override { return 0; }
    HRESULT Mount(const char* folder, const char* target) override {
        calls.push_back({"mount", folder, target});
        return S_OK;
    }
    HRESULT OpenArchive(const char*, IKArchive**) override { return E_FAIL; }
    HRESULT Reserved() override { return S_OK; }
    HRESULT AddArchive(const char* folder, const char* target) override {
        calls.push_back({"add", folder, target});
        return S_OK;
    }

    std::vector<Call> calls;
};

class PlayerTest : public ScenarioTest {
protected:
    // Has to be called before the player's Init, since the mounts happen there. The returned
    // reference is good only while the interface manager keeps the fake registered.
    FakeStreamMng& PublishFakeStreamMng() {
        ref_ptr<FakeStreamMng> fake = ref_ptr<FakeStreamMng>::New();
        mng->RegisterInstance(IID_IKStreamMng, fake.Get());
        return *fake;  // the interface manager holds it
    }

    KLibJob* ObserveJobOf(KLibScenario* player) { return player->GetObserveJob(); }

    // Whether the job hangs under the root job once the root has applied
    // its queued changes (the root job is always active).
    bool HangsUnderRoot(KLibJob* job) {
        // Attaching and detaching are queued, so the answer would be out of date without this.
        // Each call of the helper therefore also advances the root job.
        rootJob->Update();
        // Checks both directions of the link, and by asking for exactly one entry also catches a
        // job that was added twice.
        return job->GetParent() == rootJob.Get() && rootJob->CountChildEntries(job) == 1;
    }
};

// Walks through what one Init leaves behind: system defaults, folders, a fresh page, the observe
// job, the mounts and the history limits.
TEST_F(PlayerTest, InitSetsThePlayerUp) {
    // Must be in the system tree before Init, which reads the folder values and mounts them.
    systemRoot->SetString("folder/pic", "data");
    ref_ptr<TestPlayer> player = InitializedPlayer();

    EXPECT_TRUE(player->m_initialized);
    EXPECT_EQ(player->GetSystemRoot(), systemRoot.Get());
    EXPECT_EQ(systemRoot->GetLong("avg/skip_to_menu/enable"), 1);
    EXPECT_EQ(systemRoot->GetLong("avg/auto_play/enable"), 1);
    EXPECT_EQ(player->m_autoSaveFolder, folders.GetFilePath("AUTOSAVE") + "\\");
    // Guards the check above, which would also hold for an empty path, with a lone backslash on
    // both sides.
    EXPECT_FALSE(folders.GetFilePath("AUTOSAVE").empty());
    // The page state is fresh.
    ASSERT_NE(player->GetPageNode(), nullptr);
    // 4096 stands for a scale of 1, so a fresh page shows its background at natural size.
    EXPECT_EQ(player->GetPageNode()->GetLongAt("plane/bg/plane_info/zoom", 1), 4096);
    // The observe job hangs under the root job with key 0.
    KLibJob* job = ObserveJobOf(player.Get());
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(HangsUnderRoot(job));
    EXPECT_EQ(job->GetKey(), 0);
    // The real stream manager got the mount.
    auto* streams = static_cast<KLibStreamMng*>(KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng));
    // The value was "data"; the separator was added while mounting.
    EXPECT_EQ(streams->MountTargets("pic"), std::vector<std::string>{"data/"});
    // The rest of the set-up: history limit from the configuration, key
    // configuration, scripts only when asked for.
    EXPECT_EQ(player->m_historyLimit, 100);
    // The player and its snapshot keep separate limits, and Init has to set both.
    EXPECT_EQ(player->m_snapshot.historyLimit, 100);
    EXPECT_EQ(player->keyConfigCalls, 1);
    EXPECT_TRUE(player->openScenarioFilesCalls.empty());
    EXPECT_NE(player->GetLocalNode()->GetData("flags/%sysmode%"), nullptr);
}

TEST_F(PlayerTest, InitOpensTheScriptsOnlyWhenAsked) {
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK);
    // The list holds the argument of each call: the scripts were opened once, with false, which
    // loads all of them and not just the macro files.
    EXPECT_EQ(player->openScenarioFilesCalls, std::vector<bool>{false});
}

// The first target of a folder is mounted and the further ones are added to it, in the order of
// the tree. A separator is appended only where the target lacks one.
TEST_F(PlayerTest, FolderValuesMountInOrder) {
    FakeStreamMng& streams = PublishFakeStreamMng();
    systemRoot->SetString("folder/pic", "data");
    // Appending three strings under one name makes a list, which gives one "mount" and two "add"
    // calls.
    for (const char* target : {"a.kac", "b.kac/", "c"}) systemRoot->AppendString("folder/voice", target);
    systemRoot->SetString("folder/slash", "x/");
    systemRoot->SetString("folder/back", "y\\");
    // 0x95 0x5C is one double-byte character whose second byte is "\".
    systemRoot->SetString("folder/wide", "z\x95\x5C");
    // An empty target is still mounted and gets no separator; a lone "/" would name another place.
    systemRoot->SetString("folder/empty", "");
    // A value that is no string is passed over, so the expected list has no entry for it.
    systemRoot->SetLong("folder/number", 3);
    ref_ptr<TestPlayer> player = InitializedPlayer();

    const std::vector<FakeStreamMng::Call> expected = {
        {"mount", "pic", "data/"},  {"mount", "voice", "a.kac/"}, {"add", "voice", "b.kac/"},
        {"add", "voice", "c/"},     {"mount", "slash", "x/"},     {"mount", "back", "y\\"},
        {"mount", "wide", "z\x95\x5C/"}, {"mount", "empty", ""},
    };
    EXPECT_EQ(streams.calls, expected);
}

TEST_F(PlayerTest, PlainPlayerLoadsAnEmptyProject) {
    FakeStreamMng& streams = PublishFakeStreamMng();
    systemRoot->SetString("folder/pic", "data");
    // The plain class, without the replacements of TestPlayer, so the real project loading runs
    // against a manager that opens nothing.
    ref_ptr<KLibScenario> player = ref_ptr<KLibScenario>::New();

    // No table and no script opens: every one is skipped.
    EXPECT_EQ(player->Init(systemRoot.Get(), true), S_OK);
    EXPECT_TRUE(player->IsInitialized());
    // The empty project still mounts its one folder.
    EXPECT_EQ(streams.calls.size(), 1u);
    EXPECT_EQ(systemRoot->GetLong("avg/auto_play/enable"), 1);
    KLibJob* job = ObserveJobOf(player.Get());
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(HangsUnderRoot(job));
    ASSERT_NE(player->GetGlobalNode(), nullptr);
    EXPECT_NE(player->GetLocalNode(), nullptr);

    // Letting the player go takes its job out of the tree.
    ref_ptr<KLibJob> heldJob;
    // A reference of the test's own keeps the job alive, so it can still be questioned after the
    // player is gone.
    heldJob.ResetCom(job);
    player.Reset();
    EXPECT_FALSE(HangsUnderRoot(heldJob.Get()));
    EXPECT_EQ(heldJob->GetParent(), nullptr);
}

TEST_F(PlayerTest, FailedInitLeavesThePlayerUninitialized) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    // Makes the second Init fail on a player that is already set up, so the test also covers
    // losing an initialized state.
    player->failInitProject = true;
    EXPECT_EQ(player->Init(systemRoot.Get(), true), E_FAIL);
    // One call from InitializedPlayer and one from the failed Init.
    EXPECT_EQ(player->initProjectCalls, 2);
    EXPECT_FALSE(player->IsInitialized());
    EXPECT_TRUE(player->openScenarioFilesCalls.empty());
    EXPECT_EQ(player->Clear(), S_OK);
    // Clear succeeds but saves nothing: after a failed Init the player does not count as
    // initialized.
    EXPECT_EQ(player->saveGlobalDataCalls, 0);
}

TEST_F(PlayerTest, ClearTakesEverythingDownOnce) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    // Gives the player a file and a label, so that the checks for empty lists below mean
    // something.
    ASSERT_EQ(Append(*player, {"%line%,%seq%", "1,@start"}, "main"), S_OK);
    KLibJob* job = ObserveJobOf(player.Get());
    ASSERT_TRUE(HangsUnderRoot(job));

    EXPECT_EQ(player->Clear(), S_OK);
    EXPECT_EQ(player->Clear(), S_OK);

    // Only the first Clear finds an initialized player; the second must not save again, as its
    // nodes are gone by then.
    EXPECT_EQ(player->saveGlobalDataCalls, 1);
    EXPECT_FALSE(player->m_initialized);
    // Each getter has to answer null and not a node from before the tear-down.
    for (IKCDBNode* node : {player->GetSystemRoot(), player->GetScenarioNode(), player->GetGlobalNode(),
                            player->GetInitialLocalNode(), player->GetLocalNode(), player->GetConfigNode()})
        EXPECT_EQ(node, nullptr);
    EXPECT_TRUE(player->m_files.empty());
    EXPECT_TRUE(player->m_labels.empty());
    // Detached, but still the player's.
    EXPECT_FALSE(HangsUnderRoot(job));
    EXPECT_EQ(ObserveJobOf(player.Get()), job);
}

TEST_F(PlayerTest, ClearOnAFreshPlayerChangesNothing) {
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    EXPECT_EQ(player->Clear(), S_OK);
    // Nothing was loaded, so a save here could only write out empty data.
    EXPECT_EQ(player->saveGlobalDataCalls, 0);
}

TEST_F(PlayerTest, SecondInitReplacesTheObserveJob) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    ref_ptr<KLibJob> first;
    // Holding the first job keeps its memory in use. Otherwise the new job might get the same
    // address, and the comparison below would fail for no reason.
    first.ResetCom(ObserveJobOf(player.Get()));
    ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
    EXPECT_FALSE(HangsUnderRoot(first.Get()));
    EXPECT_NE(ObserveJobOf(player.Get()), first.Get());
    EXPECT_TRUE(HangsUnderRoot(ObserveJobOf(player.Get())));
}

TEST_F(PlayerTest, FactoryMakesAPlainPlayer) {
    ASSERT_EQ(RegisterScenarioFactory(*mng), S_OK);
    ref_ptr<IKScPlayer> player;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibScenario, player.GetOutAddress()), S_OK);
    // The interface manager hands out the interface; the cast shows which class stands behind it.
    auto* scenario = dynamic_cast<KLibScenario*>(player.Get());
    ASSERT_NE(scenario, nullptr);
    // The pointer above must hold the only reference; a surplus one from the factory would keep
    // the player alive for good.
    EXPECT_EQ(scenario->RefCountForTesting(), 1);
    EXPECT_FALSE(scenario->HasLoadStream());
}

TEST_F(PlayerTest, HistoryLimitsEmptyBothHistories) {
    ref_ptr<TestPlayer> player = InitializedPlayer();
    // Fills both lists, since the player's history and the snapshot's are emptied by the same
    // call.
    for (int i = 0; i < 2; ++i) {
        player->m_history.push_back(klib_scenario::NewSettingsNode());
        player->m_snapshot.history.push_back(klib_scenario::NewSettingsNode());
    }
    EXPECT_EQ(player->GetHistoryCount(), 2u);
    EXPECT_EQ(player->GetHistoryEntry(1), player->m_history[1].Get());
    // With two entries the valid indices are 0 and 1; beyond either end the answer is null, not an
    // error.
    EXPECT_EQ(player->GetHistoryEntry(2), nullptr);
    EXPECT_EQ(player->GetHistoryEntry(-1), nullptr);

    // Both limits are far above the two entries, yet the lists are emptied: setting a limit starts
    // the history anew instead of trimming it.
    EXPECT_EQ(player->SetHistoryLimit(30, 30), S_OK);
    EXPECT_EQ(player->GetHistoryCount(), 0u);
    EXPECT_TRUE(player->m_snapshot.history.empty());
}

TEST_F(PlayerTest, ConfigNodeIsMadeWhenMissing) {
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    EXPECT_EQ(player->GetConfigNode(), nullptr);  // no global data yet
    // The configuration lives inside the global data, so the getter can create it only once that
    // tree exists.
    player->m_globalData = klib_scenario::NewSettingsNode();
    IKCDBNode* config = player->GetConfigNode();
    ASSERT_NE(config, nullptr);
    // The node must be part of the global data and not a loose one, or settings changed through it
    // would not be there when the data is saved.
    EXPECT_EQ(player->m_globalData->FindNode("config/v2.0"), config);
}

TEST_F(PlayerTest, DefaultConfigurationGetters) {
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    // Before the defaults exist: no value, and a revert changes nothing.
    EXPECT_EQ(player->GetDefaultConfigData("sound/bgm"), nullptr);
    EXPECT_EQ(player->RevertConfig(), S_OK);
    player = InitializedPlayer();
    // Replaces the defaults from Init with a known value, different from the current one, so that
    // the revert shows.
    player->m_defaultConfig = klib_scenario::NewSettingsNode();
    player->m_defaultConfig->SetLong("sound/bgm", -3);
    player->GetConfigNode()->SetLong("sound/bgm", 0);

    IKCDBData* value = player->GetDefaultConfigData("sound/bgm");
    ASSERT_NE(value, nullptr);
    // The cast fits because the value was stored with SetLong.
    EXPECT_EQ(static_cast<IKCDBDataLong*>(value)->Get(), -3);
    EXPECT_EQ(player->RevertConfig(), S_OK);
    EXPECT_EQ(player->GetConfigNode()->GetLong("sound/bgm"), -3);
}

TEST_F(PlayerTest, LoadStreamIsKeptAndHandedOut) {
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    // A marker that is only compared and never followed; it shows that a failed call leaves the
    // caller's pointer untouched.
    IKStream* out = reinterpret_cast<IKStream*>(0x1);
    EXPECT_EQ(player->GetLoadStream(&out), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IKStream*>(0x1));

    ref_ptr<IKStream> stream = TextStream("x");
    EXPECT_EQ(player->SetLoadStream(stream.Get()), S_OK);
    EXPECT_TRUE(player->HasLoadStream());
    ASSERT_EQ(player->GetLoadStream(&out), S_OK);
    EXPECT_EQ(out, stream.Get());
    // The getter hands out a reference of its own, which the caller has to give back.
    out->Release();
    EXPECT_EQ(player->ClearLoadStream(), S_OK);
    EXPECT_FALSE(player->HasLoadStream());
}

TEST_F(PlayerTest, SnapshotNodeIsMadeOnFirstStore) {
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    // Reading does not create the node; only the first store does.
    EXPECT_EQ(player->GetSnapshotNode(), nullptr);
    ref_ptr<IKCDBNode> stand = klib_scenario::NewSettingsNode();
    stand->SetString("st0/name", "girl");
    EXPECT_EQ(player->StoreSnapshotNode(stand.Get()), S_OK);
    ASSERT_NE(player->GetSnapshotNode(), nullptr);
    EXPECT_STREQ(player->GetSnapshotNode()->GetString("st0/name"), "girl");
}

// A picture class and a JPEG loader standing in for the picture library.
class FakePicture final : public NullPicture {
public:
    // What the loader read. It stays empty for a picture that came straight from the factory,
    // which lets a test tell the two apart.
    std::string loadedFrom;
};

class FakeJpegLoader final : public KLibCounted<IKBgLoader> {
public:
    HRESULT CanLoad(IKStream* stream) override {
        // Zeroed first, so a stream shorter than four bytes compares unequal instead of reading
        // stray memory.
        char head[4] = {};
        stream->Read(head, 4);
        return std::string(head, 4) == "JPEG" ? S_OK : E_FAIL;
    }
    HRESULT GetInfo(IKStream*, BgImageInfo*) override { return E_FAIL; }
    // Makes the picture, as every loader does, and hands it over with one
    // reference.
    HRESULT Load(IKStream* stream, IKBg** picture, bool) override {
        // Takes everything from the current position on. CanLoad has moved the stream by four
        // bytes, so the caller must go back to the start in between, or "JPEG" would be missing
        // from the result.
        std::string bytes(stream->GetSize() - stream->Tell(), '\0');
        stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        auto* loaded = new FakePicture();
        loaded->loadedFrom = bytes;
        loaded->AddRef();
        *picture = loaded;
        return S_OK;
    }
    HRESULT SetOption(std::string) override { return S_OK; }
};

class PictureFactory final : public KLibCounted<IKFactory> {
public:
    // Returned without an AddRef, unlike the picture from Load, so the first reference is left to
    // whoever receives it.
    IUnknown* Create() override { return static_cast<IKBg*>(new FakePicture()); }
    IUnknown* CreateAgain() override { return Create(); }
};

class LoaderFactory final : public KLibCounted<IKFactory> {
public:
    IUnknown* Create() override { return static_cast<IKBgLoader*>(new FakeJpegLoader()); }
    IUnknown* CreateAgain() override { return Create(); }
};

// No factory is registered for the picture class here, so the player is made without a thumbnail
// but with the other snapshot defaults.
TEST_F(PlayerTest, SnapshotWithoutPictureClassHasNoThumbnail) {
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    EXPECT_EQ(player->GetThumbnail(), nullptr);
    EXPECT_EQ(player->m_snapshot.historyLimit, 10);
    EXPECT_EQ(player->m_snapshot.thumbnailOptions, "<jpeg quality=50 baseline=enable method=fast>");
}

TEST_F(PlayerTest, LoadSnapshotRebuildsFromASaveTree) {
    ref_ptr<IKFactory> pictures = ref_ptr<PictureFactory>::New();
    ref_ptr<IKFactory> loaders = ref_ptr<LoaderFactory>::New();
    // Both classes must be registered before the player is made, as it creates its own thumbnail
    // picture at once.
    mng->RegisterFactory(CLSID_KLibBg, pictures.Get());
    mng->RegisterFactory(CLSID_KLibJPEGLoader, loaders.Get());
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    EXPECT_NE(player->GetThumbnail(), nullptr);
    // The second number is the snapshot's limit; it comes back as 12 in the rebuilt snapshot,
    // which was never given one itself.
    player->SetHistoryLimit(7, 12);

    ref_ptr<IKCDBNode> tree = klib_scenario::NewSettingsNode();
    tree->SetString("page/text/text", "hello");
    tree->SetString("sequence/0/label", "start");
    tree->GetOrCreateBinary("local")->SetData("KSDB", 4);
    tree->GetOrCreateBinary("thumbnail")->SetData("JPEGpixels", 10);

    KLibScenario::Snapshot snapshot;
    // Without a tree there is nothing to rebuild, and the call says so with false.
    EXPECT_FALSE(player->LoadSnapshot(nullptr, snapshot));
    ASSERT_TRUE(player->LoadSnapshot(tree.Get(), snapshot));

    EXPECT_STREQ(snapshot.page->GetString("text/text"), "hello");
    EXPECT_NE(snapshot.page.Get(), tree->FindNode("page"));  // a copy
    EXPECT_STREQ(snapshot.sequence->GetString("0/label"), "start");
    ASSERT_TRUE(snapshot.local);
    // The stream must stand at its start, ready for whoever reads the local data next.
    EXPECT_EQ(snapshot.local->Tell(), 0u);
    EXPECT_EQ(snapshot.local->GetSize(), 4u);
    ASSERT_TRUE(snapshot.thumbnail);
    // The complete bytes show that the loader got the stream from its beginning, after its header
    // had been tested.
    EXPECT_EQ(static_cast<FakePicture*>(snapshot.thumbnail.Get())->loadedFrom, "JPEGpixels");
    EXPECT_EQ(snapshot.historyLimit, 12);
}

TEST_F(PlayerTest, LoadSnapshotSkipsAThumbnailTheLoaderRefuses) {
    ref_ptr<IKFactory> pictures = ref_ptr<PictureFactory>::New();
    ref_ptr<IKFactory> loaders = ref_ptr<LoaderFactory>::New();
    mng->RegisterFactory(CLSID_KLibBg, pictures.Get());
    mng->RegisterFactory(CLSID_KLibJPEGLoader, loaders.Get());
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    ref_ptr<IKCDBNode> tree = klib_scenario::NewSettingsNode();
    // Does not begin with the "JPEG" that the fake loader asks for.
    tree->GetOrCreateBinary("thumbnail")->SetData("PNG!", 4);

    KLibScenario::Snapshot snapshot;
    ASSERT_TRUE(player->LoadSnapshot(tree.Get(), snapshot));
    // A refused thumbnail does not fail the load: the snapshot gets an empty picture, as the blank
    // loadedFrom shows.
    ASSERT_TRUE(snapshot.thumbnail);
    EXPECT_EQ(static_cast<FakePicture*>(snapshot.thumbnail.Get())->loadedFrom, "");
    // Parts the tree lacks come back as an empty stream and an empty node, not as null.
    EXPECT_EQ(snapshot.local->GetSize(), 0u);
    EXPECT_EQ(snapshot.page->GetDataCount(), 0u);
}

TEST_F(PlayerTest, OperationsOfLaterPartsAnswerWithoutActing) {
    ref_ptr<KLibScenario> player = ref_ptr<KLibScenario>::New();
    EXPECT_EQ(player->ExportTablesToFolder("folder"), S_OK);
    EXPECT_EQ(player->GetSkipMode(), 0);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

}  // namespace
