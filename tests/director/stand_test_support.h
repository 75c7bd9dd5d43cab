// What the standing-picture tests share: an interface manager with a clock
// the test moves, a scene sprite the manager hangs under, a scenario player
// with real settings trees (screen width 1920, the stand width ratio 0.85),
// a scene fader whose transition the test switches on and off, and page stand
// slots built as the page builder writes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/cdb_node.h"
#include "device/display.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/service_ids.h"
#include "sprite/sprite.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/ui/fake_sc_player.h"

// A transition the test shows and takes away.
class SwitchedFader final : public KLibCounted<IKSceneFader> {
public:
    void Prepare() override {}
    void Start(IKFaderPlugin*, std::uint32_t) override {}
    void Stop() override {}
    bool IsPrepared() override { return false; }
    bool IsRunning() override { return running; }

    bool running = false;
};

// Records the end of every move.
class RecordingStandMng final : public KLibStandMng {
public:
    using KLibStandMng::KLibStandMng;
    void OnMoveEnd(const char* name, std::int32_t skipped) override {
        ends.emplace_back(name, skipped);
        KLibStandMng::OnMoveEnd(name, skipped);
    }
    std::vector<std::pair<std::string, std::int32_t>> ends;
};

struct SlotSpec {
    std::string name;
    std::string cloth = "uniform";
    std::int32_t face = 1;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class StandFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_scope = std::make_unique<KLibInterfaceMng>();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        SetLogicalScreenSizeForTesting({1920, 1080});
        player->system->SetLong("app/displaysetting/width", 1920);
        player->local->SetString("constants/standwdith_per_screenwidth", "0.85");
        stands = ref_ptr<RecordingStandMng>::New(player.Get());
        stands->SetSceneFader(fader.Get());
        scene->AddChild(stands.Get(), 0);
    }
    void TearDown() override {
        stands->ClearAll();
        stands->Detach();
        stands.Reset();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
        SetLogicalScreenSizeForTesting({0, 0});
        m_scope.reset();
    }

    // A page node whose stand slots are the given ones, slot N = the N-th.
    static ref_ptr<IKCDBNode> Page(const std::vector<SlotSpec>& slots) {
        ref_ptr<IKCDBNode> page = ref_ptr<KLibCDBNode>::New();
        for (std::size_t n = 0; n < slots.size(); ++n) {
            const std::string path = "plane/stand/" + std::to_string(n);
            IKCDBNode* slot = page->GetOrCreateNode(path.c_str());
            slot->SetString("name", slots[n].name);
            slot->SetString("cloth", slots[n].cloth);
            slot->SetLong("face", slots[n].face);
            slot->SetLongAt("plane_info/pos", slots[n].x, 0);
            slot->SetLongAt("plane_info/pos", slots[n].y, 1);
        }
        return page;
    }
    static IKCDBNode* Slot(IKCDBNode* page, std::int32_t n) {
        return page->FindNode(("plane/stand/" + std::to_string(n)).c_str());
    }

    // The planes' part of a page, as the plane builder does it: each named
    // slot set with a sprite of its own, marked, the others retired; then
    // the placement.
    void ShowPage(IKCDBNode* page) {
        stands->ClearTouched();
        for (std::int32_t n = 0; n < 10; ++n) {
            IKCDBNode* slot = Slot(page, n);
            if (!slot || std::string(slot->GetString("name")).empty()) continue;
            const KLibStandMng::Stand* held = stands->FindStand(slot->GetString("name"));
            if (!held || held->cloth != slot->GetString("cloth") || held->face != slot->GetLong("face"))
                stands->SetStand(ref_ptr<KLibSprite>::New().Get(), n, 0, slot);
            stands->MarkTouched(slot->GetString("name"));
        }
        stands->RetireUntouched();
        stands->SetupStands();
    }

    // One frame of the manager at ms after the current origin: the start,
    // or 16 ms after the last RunMovesOut.
    void FrameAt(std::uint32_t ms) {
        clock->now = m_origin + ms;
        stands->Exec();
    }
    // Frames 16 ms apart from the clock's time until no move is left.
    void RunMovesOut() {
        for (int i = 0; i < 1000 && stands->IsMoving(); ++i) {
            clock->now += 16;
            stands->Exec();
        }
        m_origin = clock->now + 16;
        ASSERT_FALSE(stands->IsMoving());
    }

    std::int32_t LayerX(const char* name) {
        const KLibStandMng::Stand* stand = stands->FindStand(name);
        if (!stand || !stand->layer) return -99999;
        std::int32_t x = 0;
        std::int32_t y = 0;
        stand->layer->GetPositionXY(x, y);
        return x;
    }
    KLibScLayer* LayerOf(const char* name) {
        const KLibStandMng::Stand* stand = stands->FindStand(name);
        return stand ? stand->layer.Get() : nullptr;
    }
    // Point i of a move's description: x, y and time.
    std::vector<std::int32_t> MovePoint(const char* name, std::int32_t i) {
        const KLibStandMng::MoveEntry* move = stands->FindMove(name);
        if (!move) return {};
        IKCDBNode* point = move->description->FindNode(("move/" + std::to_string(i)).c_str());
        if (!point) return {};
        return {point->GetLongAt("pos", 0), point->GetLongAt("pos", 1), point->GetLong("time")};
    }
    std::int32_t MoveCount(const char* name) {
        const KLibStandMng::MoveEntry* move = stands->FindMove(name);
        return move ? move->description->GetLong("move/num") : -1;
    }

    static constexpr std::uint32_t kStart = 100000;
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(kStart);
    ref_ptr<SwitchedFader> fader = ref_ptr<SwitchedFader>::New();
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
    ref_ptr<KLibSprite> scene = ref_ptr<KLibSprite>::New();
    ref_ptr<RecordingStandMng> stands;

private:
    std::unique_ptr<KLibInterfaceMng> m_scope;
    std::uint32_t m_origin = kStart;
};
