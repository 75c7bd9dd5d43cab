// The screen capture: names per second in the capture folder, the saver's
// option string with its Exif tag, the shutter, and what stops a capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/display.h"
#include "device/sound.h"
#include "image/bg_codec.h"
#include "kernel/factory.h"
#include "kernel/if_singleton.h"
#include "platform/system/local_time.h"
#include "tests/fixtures/null_devices.h"
#include "tests/fixtures/null_picture.h"
#include "tests/scenario/scenario_test_support.h"

namespace screenshot_test {

namespace fs = std::filesystem;

// The values that reach a capture's name are 2017, 1, 9, 8, 5 and 3, giving "cap170109_080503";
// the second 1 is not part of it. The clock stands still, so captures in one test fall in the same
// second.
platform::LocalDateTime NinthOfJanuary() { return {2017, 1, 1, 9, 8, 5, 3, 0}; }

// Writes a few bytes naming the options it was given.
class RecordingSaver final : public KLibCounted<IKBgSaver> {
public:
    // Fails on purpose, so a capture can only succeed by way of the stream in Save.
    HRESULT SaveToBuffer(IKBuffer*, IKBg*, const char*) override { return E_FAIL; }
    // The options are noted before the write, so they are on record even if the write fails. Null
    // options are kept as an empty string.
    HRESULT Save(IKStream* out, IKBg*, const char* options) override {
        Options().push_back(options ? options : "");
        const std::string bytes = "JPEG";
        return out->Write(bytes.data(), 4) == 4 ? kBgSaved : E_FAIL;
    }
    // Static because the factory makes a new saver for each Create and the tests never hold one.
    // The list outlives a test, which is why SetUp clears it.
    static std::vector<std::string>& Options() {
        static std::vector<std::string> options;
        return options;
    }
};

template <class Interface, class Made>
class MakingFactory final : public KLibCounted<IKFactory> {
public:
    // The cast to Interface first settles by which base the new object becomes an IUnknown.
    IUnknown* Create() override { return static_cast<Interface*>(new Made()); }
    IUnknown* CreateAgain() override { return Create(); }
};

class FrameDisplay final : public NullDisplay {
public:
    // Reports a captured frame without touching the picture, so the tests need no real pixels.
    HRESULT CaptureFrame(IKBg*) override { return S_OK; }
};

class ShutterSeMng final : public NullSeMng {
public:
    // A caller that passes a handle gets 0 back instead of an unset value.
    HRESULT PlayFile(const char* name, bool, std::uint32_t* handle) override {
        played.push_back(name ? name : "");
        if (handle) *handle = 0;
        return S_OK;
    }
    std::vector<std::string> played;
};

class ScreenshotTest : public ScenarioTest {
protected:
    // The clock, settings, picture factory and both devices are in place before the player is
    // initialised, so whatever it looks up then is already there.
    void SetUp() override {
        ScenarioTest::SetUp();
        platform::SetLocalTimeSourceForTesting(&NinthOfJanuary);
        RecordingSaver::Options().clear();
        systemRoot->SetString("app/name", "brightkettle");
        // Differs from "app/productname" below so that the Exif test can tell which of the two
        // ends up in the description.
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        systemRoot->SetString("app/productname", "Bright Kettle");
        systemRoot->SetString("app/manufacture", "Pellam Soft");
        mng->RegisterFactory(CLSID_KLibBg, ref_ptr<MakingFactory<IKBg, NullPicture>>::New().Get());
        display = ref_ptr<FrameDisplay>::New();
        effects = ref_ptr<ShutterSeMng>::New();
        KLibIfSingleton<IKDisplay>::Set(display.Get(), IID_IKDisplay);
        KLibIfSingleton<IKSeMng>::Set(effects.Get(), IID_IKSeMng);
        player = InitializedPlayer();
        player->GetConfigNode()->SetLong("system/printscreen_enable", 1);
        std::string path = folders.GetScreenshotPath("");
        // Backslashes become slashes so that fs::path splits the folder into its parts on a
        // platform where "\" is an ordinary character.
        std::replace(path.begin(), path.end(), '\\', '/');
        captures = path;
    }
    void TearDown() override {
        // The player goes first, while the devices it may use are still set.
        player.Reset();
        KLibIfSingleton<IKDisplay>::Set(nullptr, IID_IKDisplay);
        KLibIfSingleton<IKSeMng>::Set(nullptr, IID_IKSeMng);
        platform::SetLocalTimeSourceForTesting(nullptr);
        ScenarioTest::TearDown();
    }
    // Not part of SetUp, so that a test can also try a capture with no saver registered.
    void WithSaver() { mng->RegisterFactory(CLSID_KLibJPEGSaver, ref_ptr<MakingFactory<IKBgSaver, RecordingSaver>>::New().Get()); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // The folder need not exist before the first capture; the list is then empty.
        if (fs::is_directory(captures))
            for (const fs::directory_entry& entry : fs::directory_iterator(captures))
                names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted for comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    ref_ptr<FrameDisplay> display;
    ref_ptr<ShutterSeMng> effects;
    ref_ptr<TestPlayer> player;
    fs::path captures;
};

TEST_F(ScreenshotTest, CapturesOfOneSecondTakeTheNextDigitAndPlayTheShutter) {
    WithSaver();
    EXPECT_EQ(player->SaveScreenshot(), S_OK);
    EXPECT_EQ(player->SaveScreenshot(), S_OK);
    EXPECT_EQ(Names(), (std::vector<std::string>{"cap170109_0805030.jpg", "cap170109_0805031.jpg"}));
    EXPECT_EQ(effects->played, (std::vector<std::string>{"se/sys_shot", "se/sys_shot"}));
}

TEST_F(ScreenshotTest, TheQualityNamesItsOptionsAndTheExifTagFollows) {
    WithSaver();
    struct Case {
        const char* quality;
        const char* options;
    };
    // The quality is compared with its case: "fine" gives quality 93 and sample 422, while "Fine"
    // matches nothing and the string starts at once with the Exif tag.
    const Case cases[] = {
        {"fine", "<jpeg quality=93 baseline=enable method=float sample=422><exif "},
        {"economy", "<jpeg quality=45 baseline=enable method=float sample=411><exif "},
        {"Fine", "<exif "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        RecordingSaver::Options().clear();
        player->GetConfigNode()->SetString("system/jpeg_quality", c.quality);
        // The three rounds share one second and take the digits 0 to 2, below the limit of ten.
        ASSERT_EQ(player->SaveScreenshot(), S_OK);
        ASSERT_EQ(RecordingSaver::Options().size(), 1u);
        const std::string& options = RecordingSaver::Options()[0];
        // rfind from position 0 matches at the very start or not at all.
        EXPECT_EQ(options.rfind(c.options, 0), 0u) << options;
        EXPECT_NE(options.find(" description=\"'BrightKettleTrial1' screenshot.\" maker=\"Pellam Soft\""),
                  std::string::npos)
            << options;
        EXPECT_NE(options.find(" time="), std::string::npos) << options;
        EXPECT_EQ(options.back(), '>');
    }
}

TEST_F(ScreenshotTest, NothingIsWrittenWhenCapturesAreOffOrNoSaverExists) {
    // First enabled without a saver, then a saver while disabled, so each failure has a single
    // cause.
    player->GetConfigNode()->SetLong("system/printscreen_enable", 1);
    EXPECT_EQ(player->SaveScreenshot(), E_FAIL) << "no saver";
    WithSaver();
    player->GetConfigNode()->SetLong("system/printscreen_enable", 0);
    EXPECT_EQ(player->SaveScreenshot(), E_FAIL) << "switched off";
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(effects->played.empty());
}

TEST_F(ScreenshotTest, TenCapturesOfTheSecondAreTheLimitAndNoneIsReplaced) {
    WithSaver();
    // No capture has run yet, so the test makes the folder itself before filling the digits 0 to
    // 9.
    fs::create_directories(captures);
    for (int n = 0; n <= 9; ++n)
        std::ofstream(captures / ("cap170109_080503" + std::to_string(n) + ".jpg")) << "older " << n;
    EXPECT_EQ(player->SaveScreenshot(), E_FAIL);
    EXPECT_EQ(Names().size(), 10u);
    std::ifstream last(captures / "cap170109_0805039.jpg");
    // The old text shows that the last digit was not written over.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(last), {}), "older 9");
    EXPECT_TRUE(effects->played.empty());
}

}  // namespace screenshot_test
