// The voice manager over a recording sound device: which files it opens, the
// volumes it sets, which channels start and stop, on the real settings trees
// of a fake scenario player.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/sound.h"
#include "director/voice/sc_voice_mng.h"
#include "tests/director/fake_pcm_device.h"
#include "tests/ui/fake_sc_player.h"

namespace {

// voices is declared last and so destroyed first, while the player and the device it was given as
// plain pointers still exist.
class VoiceMngTest : public ::testing::Test {
protected:
    void Exists(std::initializer_list<const char*> paths) {
        for (const char* path : paths) device->log.existing.insert(path);
    }
    // Volume settings count down from full: 0 is full volume and -10 is silence.
    void Config(const char* path, std::int32_t value) { player->config->SetLong(path, value); }

    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
    ref_ptr<FakeDevice> device = ref_ptr<FakeDevice>::New();
    std::unique_ptr<KLibScVoiceMng> voices = std::make_unique<KLibScVoiceMng>(player.Get(), device.Get());
};

TEST(VoiceLevels, FollowTheLogarithmicScale) {
    // The values fit 2500 * (log10(level) - 1), rounded down: level 5 gives 2500 * -0.30103 =
    // -752.6, so -753. Level 0 has no logarithm and stands at -10000.
    const std::int32_t expected[] = {-10000, -2500, -1748, -1308, -995, -753, -555, -388, -243, -115, 0};
    for (std::int32_t level = 0; level <= 10; ++level)
        EXPECT_EQ(KLibScVoiceMng::LevelAttenuation(level), expected[level]) << "level " << level;
    // Levels outside 0 to 10 take the value of the nearer end.
    EXPECT_EQ(KLibScVoiceMng::LevelAttenuation(-1), -10000);
    EXPECT_EQ(KLibScVoiceMng::LevelAttenuation(11), 0);
}

TEST(VoiceNames, ModifiedNameCutsTheExtensionOfTheFileNameOnly) {
    struct Case {
        const char* path;
        const char* modified;
    };
    // The last dot counts, and only after the last separator. A dot in a directory name leaves the
    // file name whole but still lets the # be added, while a path with no dot at all comes back
    // unchanged. The double-byte literal is split before "a" because a hex escape would otherwise
    // take that letter as another digit.
    const Case cases[] = {
        {"voice/a.ogg", "voice/a#"},
        {"voice/dir.x/a", "voice/dir.x/a#"},
        {"voice/a", "voice/a"},
        {"voice/a.b.wav", "voice/a.b#"},
        {"a.ogg", "a#"},
        // 0x83 0x5C is one double-byte character, not a separator.
        {"voice/x.y\x83\x5C" "a", "voice/x#"},
        {"voice/x.y\\a", "voice/x.y\\a#"},
    };
    for (const Case& row : cases) EXPECT_EQ(KLibScVoiceMng::ModifiedVoiceName(row.path), row.modified) << row.path;
}

TEST_F(VoiceMngTest, VolumeCombinesGeneralSpeakerAndCaller) {
    struct Case {
        std::int32_t general;
        std::int32_t speaker;
        std::int32_t caller;
        std::int32_t expected;
    };
    // General and speaker multiply as tenths: -3 and -5 leave 7 * 5 / 10 = 3.5, cut to level 3.
    // The caller's -5000 then scales what remains above -10000: 5000 * 8692 / 10000 = 4346, so the
    // result is -5654.
    const Case cases[] = {
        {0, 0, 0, 0},
        {-3, -5, -5000, -5654},  // c = -6.5, level 3, -1308
        {-3, -5, 0, -1308},
        {0, 0, -10000, -10000},
        {-10, 0, 0, -10000},
        {0, -1, 0, -115},
        {5, 5, 0, 0},  // above full is full
    };
    for (const Case& row : cases) {
        Config("sound/voice", row.general);
        Config("sound/name/hana", row.speaker);
        EXPECT_EQ(voices->ComputeVolume(row.caller, "hana"), row.expected)
            << row.general << " " << row.speaker << " " << row.caller;
    }
}

TEST_F(VoiceMngTest, SpeakerWithoutAnIntegerOfItsOwnTakesTheOthersVolume) {
    Config("sound/name/その他", -9);
    // A string, though it reads like a number. Taken as -2 it would give level 8 and -243; the
    // expected -2500 is level 1, from the -9 of the others' entry.
    player->config->GetOrCreateString("sound/name/text")->Set("-2");
    Config("sound/name/hana", -5);
    EXPECT_EQ(voices->ComputeVolume(0, "nobody"), -2500);
    EXPECT_EQ(voices->ComputeVolume(0, "text"), -2500);
    EXPECT_EQ(voices->ComputeVolume(0, ""), -2500);
    EXPECT_EQ(voices->ComputeVolume(0, "hana"), -753);
}

TEST_F(VoiceMngTest, EachFileTakesTheSpeakerOfItsIndex) {
    Exists({"voice/a.ogg", "voice/b.ogg"});
    Config("sound/name/hana", -5);
    Config("sound/name/その他", -9);
    // The full-width ＠ separates both lists, and pieces pair up by position. The speaker list ends
    // in an empty piece, which belongs to b.ogg.
    voices->Play("a.ogg＠b.ogg", "ha na＠", 0, -1);
    ASSERT_EQ(voices->GetVoiceCount(), 2u);
    EXPECT_EQ(device->Opened("voice/a.ogg")->volume, -753);    // "hana", spaces dropped
    EXPECT_EQ(device->Opened("voice/b.ogg")->volume, -2500);   // no speaker: the others' volume
    voices->Play("a.ogg", "hana＠taro＠jiro", 0, -1);            // surplus speakers ignored
    EXPECT_EQ(voices->GetVoiceCount(), 1u);
}

TEST_F(VoiceMngTest, APieceThatOpensUnderNoNameIsLeftOut) {
    Exists({"voice/a.ogg", "voice/c.ogg"});
    voices->Play("a.ogg＠missing.ogg＠c.ogg", "", 0, 3);
    EXPECT_EQ(voices->GetVoiceCount(), 2u);
    // The log holds failed attempts too, so it shows that the missing file was tried once and the
    // pieces after it were still opened.
    EXPECT_EQ(device->log.opens, (std::vector<std::string>{"voice/a.ogg", "voice/missing.ogg", "voice/c.ogg"}));
}

TEST_F(VoiceMngTest, NameModificationTriesTheMarkedVariantFirst) {
    struct Case {
        const char* piece;
        std::vector<std::string> existing;
        std::vector<std::string> tried;
        const char* opened;  // null: left out
    };
    // The plain name is tried only after the marked one fails. A piece without a dot has no marked
    // form, so "a" is tried twice under the same path.
    const Case cases[] = {
        {"a.ogg", {"voice/a#", "voice/a.ogg"}, {"voice/a#"}, "voice/a#"},
        {"a.ogg", {"voice/a.ogg"}, {"voice/a#", "voice/a.ogg"}, "voice/a.ogg"},
        {"dir.x/a", {}, {"voice/dir.x/a#", "voice/dir.x/a"}, nullptr},
        {"a", {}, {"voice/a", "voice/a"}, nullptr},
        {" a.ogg", {"voice/ a#"}, {"voice/ a#"}, "voice/ a#"},  // spaces kept in file pieces
    };
    player->local->SetLong("namemod/enable", 1);
    for (const Case& row : cases) {
        // A device of its own for each row, so the list of opens starts empty and no path from an
        // earlier row exists.
        auto local = ref_ptr<FakeDevice>::New();
        for (const std::string& path : row.existing) local->log.existing.insert(path);
        KLibScVoiceMng manager(player.Get(), local.Get());
        manager.Play(row.piece, "", 0, -1);
        EXPECT_EQ(local->log.opens, row.tried) << row.piece;
        EXPECT_EQ(manager.GetVoiceCount(), row.opened ? 1u : 0u) << row.piece;
        if (row.opened) {
            EXPECT_NE(local->Opened(row.opened), nullptr) << row.piece;
        }
    }
}

TEST_F(VoiceMngTest, LoadingStopsOnlyTheChannelItNames) {
    Exists({"voice/a", "voice/b", "voice/c"});
    voices->Play("a", "", 0, 7);
    voices->Start(7);
    // Kept here because the stream is read again after the manager has dropped its voice.
    FakeStream* seven = device->Opened("voice/a");
    voices->Play("b", "", 0, 5);
    EXPECT_TRUE(seven->playing);
    EXPECT_EQ(voices->GetVoiceCount(), 2u);
    // Loading under -1 clears the voices of both channels, 7 and 5, and stops them without a fade;
    // only the new voice is left.
    voices->Play("c", "", 0, -1);
    EXPECT_FALSE(seven->playing);
    EXPECT_EQ(seven->fadeOut, 0u);
    EXPECT_EQ(voices->GetVoiceCount(), 1u);
}

TEST_F(VoiceMngTest, StartingAChannelLeavesTheWildcardVoicesAlone) {
    Exists({"voice/a", "voice/b"});
    voices->Play("a", "", 0, -1);
    voices->Play("b", "", 0, 7);
    // Channel 7 starts alone: a voice loaded under -1 does not answer to a numbered channel.
    // Start(-1) below reaches it.
    voices->Start(7);
    EXPECT_FALSE(device->Opened("voice/a")->playing);
    EXPECT_TRUE(device->Opened("voice/b")->playing);
    EXPECT_TRUE(voices->IsPlaying(7));
    EXPECT_FALSE(voices->IsPlaying(5));
    voices->Start(-1);
    EXPECT_TRUE(device->Opened("voice/a")->playing);
    EXPECT_FALSE(device->Opened("voice/a")->looped);
}

TEST_F(VoiceMngTest, MutedVoicesStayLoadedAndSilent) {
    Exists({"voice/a"});
    struct Case {
        std::int32_t mute;
        bool playing;
    };
    // Only the value 1 mutes; 2 plays just as 0 does. Each Play under -1 replaces the voice of the
    // row before, so the count stays at 1.
    for (const Case row : {Case{1, false}, Case{0, true}, Case{2, true}}) {
        player->system->SetLong("sound/mute/voice", row.mute);
        voices->Play("a", "", 0, -1);
        voices->Start(-1);
        EXPECT_EQ(voices->IsPlaying(-1), row.playing) << row.mute;
        EXPECT_EQ(voices->GetVoiceCount(), 1u);
    }
}

TEST_F(VoiceMngTest, StopFadesAndLetsTheChannelGo) {
    Exists({"voice/a", "voice/b"});
    voices->Play("a", "", 0, 1);
    voices->Play("b", "", 0, 2);
    voices->Start(-1);
    voices->Stop(1, 300);
    FakeStream* one = device->Opened("voice/a");
    EXPECT_EQ(one->fadeOut, 300u);
    EXPECT_FALSE(one->playing);
    EXPECT_EQ(voices->GetVoiceCount(), 1u);
    // UpdateChannel gives 1 for the channel whose voice is gone and 0 for the one still playing.
    EXPECT_EQ(voices->UpdateChannel(1, 0), 1);
    EXPECT_EQ(voices->UpdateChannel(2, 0), 0);
    // Destroying the manager stops the voices it still holds, at once and without a fade.
    voices.reset();
    EXPECT_EQ(device->Opened("voice/b")->fadeOut, 0u);
    EXPECT_FALSE(device->Opened("voice/b")->playing);
}

TEST_F(VoiceMngTest, ChannelVolumeReachesExactlyThatChannel) {
    Exists({"voice/a", "voice/b"});
    Config("sound/name/hana", -5);
    voices->Play("a", "hana", 0, -1);
    voices->Play("b", "hana", 0, 3);
    // Here -1 is no wildcard, unlike in Start and GetMaxLength: it means just the voices loaded
    // under -1, so channel 3 keeps its volume. The new value is combined with the speaker's -753
    // and does not replace it.
    voices->SetChannelVolume(-1, -5000);
    EXPECT_EQ(device->Opened("voice/a")->volume, KLibCombineVolume(-5000, -753));
    EXPECT_EQ(device->Opened("voice/b")->volume, -753);
}

TEST_F(VoiceMngTest, MaxLengthOverTheChannel) {
    Exists({"voice/a", "voice/b"});
    voices->Play("a＠b", "", 0, 4);
    // The lengths are set after Play, so the manager has to ask the streams when GetMaxLength is
    // called. The result is the longest voice, not the sum; -1 covers all channels, and a channel
    // without voices gives 0.
    device->Opened("voice/a")->length = 900;
    device->Opened("voice/b")->length = 1500;
    EXPECT_EQ(voices->GetMaxLength(4), 1500u);
    EXPECT_EQ(voices->GetMaxLength(-1), 1500u);
    EXPECT_EQ(voices->GetMaxLength(5), 0u);
}

}  // namespace
