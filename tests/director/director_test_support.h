// The engine director on the real settings trees of a fake player, the real
// root job published as the engine publishes it, a picture manager that
// serves pictures the test makes by name and caches by key, and a logical
// screen of 1920 x 1080.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "director/engine/sc_director.h"
#include "image/bg_mng.h"
#include "image/klib_bg.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/message_boxes/message_box.h"
#include "tests/fixtures/stub_bg_mng.h"
#include "tests/ui/fake_sc_player.h"
#include "ui/sc_text_window.h"

// Serves the pictures put in `files` by name and keeps a name cache.
class MapBgMng final : public StubBgMng {
public:
    HRESULT Load(const char* name, IKBg** out, std::int32_t flag) override {
        loads.emplace_back(name ? name : "");
        flags.push_back(flag);
        const auto found = files.find(name ? name : "");
        if (!out || found == files.end()) return E_FAIL;
        return found->second.CopyTo(out);
    }
    HRESULT AddCash(const char* name, IKBg* picture, std::int32_t) override {
        stores.emplace_back(name ? name : "");
        cache[name ? name : ""].ResetCom(picture);
        return S_OK;
    }
    HRESULT FindCash(const char* name, IKBg** out) override {
        const auto found = cache.find(name ? name : "");
        if (!out || found == cache.end()) return E_FAIL;
        return found->second.CopyTo(out);
    }

    std::map<std::string, ref_ptr<IKBg>> files;
    std::map<std::string, ref_ptr<IKBg>> cache;
    std::vector<std::string> loads;
    std::vector<std::int32_t> flags;
    std::vector<std::string> stores;
};

// A message window that only is a sprite.
class BareTextWindow final : public KLibScTextWindow {
public:
    void SetSpeaker(const char*, const char*, const char*, std::int32_t) override {}
    void SetText(const char*) override {}
    void ClearText() override {}
    HRESULT SetTextSpeed(std::int32_t, std::int32_t) override { return S_OK; }
    void ShowWaitCursor(bool) override {}
    bool IsWaitCursorShown() override { return false; }
    bool IsTextFitting() override { return true; }
    bool IsNameFitting() override { return true; }
    void ApplyConfig() override {}
};

inline ref_ptr<IKBg> SolidPicture(std::int32_t width, std::int32_t height, std::uint32_t colour) {
    ref_ptr<IKBg> picture = ref_ptr<KLibBg>::New();
    picture->Create(width, height, false, false);
    picture->Fill(colour, nullptr);
    return picture;
}

class DirectorFixture : public ::testing::Test {
protected:
    DirectorFixture() {
        platform::ClearRecordedMessageBoxes();
        SetLogicalScreenSizeForTesting(KLibSize{1920, 1080});
        GetInterfaceMng()->RegisterInstance(IID_KLibRootJob, root.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, pictures.Get());
        player->scenario = ref_ptr<KLibCDBNode>::New();
        player->global = ref_ptr<KLibCDBNode>::New();
    }
    ~DirectorFixture() override {
        director.Reset();
        root->Clear();
        GetInterfaceMng()->RegisterInstance(IID_KLibRootJob, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
        SetLogicalScreenSizeForTesting(KLibSize{});
    }

    // Started and attached to the player.
    KLibScDirector& Ready() {
        director->Start();
        director->Attach(player.Get());
        return *director;
    }

    // A table entry "cg/n" or "bg/n" with its file and factor.
    void ListPicture(const char* table, std::int32_t number, const std::string& file, const char* defZoom = "1.0") {
        const std::string entry = std::string(table) + "/" + std::to_string(number);
        player->scenario->SetString(entry + "/filename", file.c_str());
        player->scenario->SetString(entry + "/defzoom", defZoom);
    }

    std::unique_ptr<KLibInterfaceMng> scope = std::make_unique<KLibInterfaceMng>();
    ref_ptr<KLibRootJob> root = ref_ptr<KLibRootJob>::New();
    ref_ptr<MapBgMng> pictures = ref_ptr<MapBgMng>::New();
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
    ref_ptr<KLibScDirector> director = ref_ptr<KLibScDirector>::New();
};
