// KLibRootJob::RunFrame with real sprites and a real 1920 x 1080 frame
// target over 10,000 sprites three levels deep: (a) a still scene (nothing
// changes, nothing is drawn), (b) every sprite moving each frame (dirty
// rectangles built, the sprites' draw calls empty, no clear). Each reports
// its share of a 16.7 ms frame. The floor copies 10,000 state records.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/frame_share.h"
#include "device/draw_target.h"
#include "engine/builtin_class_table.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "platform/system/clock.h"
#include "sprite/sprite.h"

namespace {

constexpr int kTop = 10;
constexpr int kMiddle = 20;
constexpr int kLeaves = 49;  // 10 + 200 + 9800 sprites

// A drawing sprite whose draw calls do nothing: the frame's own work alone.
class QuietSprite final : public KLibSprite {
public:
    QuietSprite() { SetKind(kJobKindSprite | kJobKindDraws); }
};

struct Scene {
    Scene() {
        InstallEngineBuiltinClasses();
        CreateInterfaceMng();
        root = ref_ptr<KLibRootJob>::New();
        const KLibSize size{1920, 1080};
        root->SetFrameSize(&size);
        // Dirty rectangles are built but not cleared: the change pass is measured.
        root->SetDrawTarget(root->GetDrawTarget(), false);
        int n = 0;
        for (int i = 0; i < kTop; ++i) {
            auto top = Add(root.Get(), i, n++);
            for (int j = 0; j < kMiddle; ++j) {
                auto middle = Add(top, j, n++);
                for (int k = 0; k < kLeaves; ++k) Add(middle, k, n++);
            }
        }
        for (int i = 0; i < 3; ++i) root->RunFrame();
    }
    ~Scene() {
        root->Clear();
        root.Reset();
        sprites.clear();
        ReleaseInterfaceMng();
    }

    KLibSprite* Add(KLibJob* parent, std::int32_t key, int index) {
        auto sprite = ref_ptr<QuietSprite>::New();
        sprite->SetPositionXYZ((index * 37) % 1900 / (parent == root.Get() ? 1 : 10), (index * 53) % 1060 / 10, 0);
        sprite->SetSize(4, 4);
        parent->AddChild(sprite.Get(), key);
        sprites.push_back(sprite);
        return sprite.Get();
    }

    ref_ptr<KLibRootJob> root;
    std::vector<ref_ptr<KLibSprite>> sprites;
};

void BM_StillScene(benchmark::State& state) {
    Scene scene;
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) scene.root->RunFrame();
    ReportFrameShare(state, platform::PerformanceCounter() - start);
    state.counters["sprites"] = static_cast<double>(scene.sprites.size());
}

// For comparison: the same frames with drawing off (the walk alone).
void BM_StillSceneWalkOnly(benchmark::State& state) {
    Scene scene;
    scene.root->SetDrawEnable(false);
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) scene.root->RunFrame();
    ReportFrameShare(state, platform::PerformanceCounter() - start);
}

void BM_EverySpriteMoving(benchmark::State& state) {
    Scene scene;
    float step = 0.0f;
    std::int64_t elapsed = 0;
    for (auto _ : state) {
        step = step > 0.5f ? 0.0f : step + 1.0f;
        state.PauseTiming();
        for (const auto& sprite : scene.sprites) sprite->GetPositionPtr()->x += step - 0.5f;
        state.ResumeTiming();
        const std::int64_t start = platform::PerformanceCounter();
        scene.root->RunFrame();
        elapsed += platform::PerformanceCounter() - start;
    }
    ReportFrameShare(state, elapsed);
}

// The floor: 10,000 state records copied in a flat loop.
void BM_StateCopyFloor(benchmark::State& state) {
    std::vector<KLibSpriteDrawState> from(10000);
    std::vector<KLibSpriteDrawState> to(10000);
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        for (std::size_t i = 0; i < from.size(); ++i) to[i] = from[i];
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    ReportFrameShare(state, platform::PerformanceCounter() - start);
}

BENCHMARK(BM_StillScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StillSceneWalkOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EverySpriteMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateCopyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
