// KLibRootJob::RunFrame on fakes whose operations do nothing: the walk alone
// (drawing off) over flat and layered trees, and the full frame over drawing
// sprites with 50 dirty rectangles. Each reports its share of a 16.7 ms frame.
// The floor is a flat loop making the same virtual calls over the same objects.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/frame_share.h"
#include "device/draw_target.h"
#include "device/multi_rects.h"
#include "kernel/factory.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/system/clock.h"
#include "sprite/sprite.h"

namespace {

// Sizes the fake's array, its reported count and the draws counter together, so the three can't
// drift apart. At 16 pixels each the 50 rectangles reach x = 800, inside the 1920-wide frame.
constexpr int kDirtyRects = 50;

// The adding and clearing calls are ignored, so the list built in the constructor stays the same
// whatever a frame does to it, and each timed frame sees the same 50 rectangles.
class NullMultiRects final : public KLibCounted<IKMultiRects> {
public:
    NullMultiRects() {
        // Side by side without overlap: i = 0 covers x 0 to 16, i = 49 covers 784 to 800.
        for (int i = 0; i < kDirtyRects; ++i) m_rects[i] = KLibRect{i * 16, 0, i * 16 + 16, 32};
    }
    void Clear() override {}
    void AddRect(const KLibRect*) override {}
    void AddFrom(IKMultiRects*) override {}
    void AddQuad(const KLibVector3*) override {}
    void AddDrawState(const KLibSpriteDrawState*) override {}
    std::int32_t Count() override { return kDirtyRects; }
    const KLibRect* GetRects() override { return m_rects; }
    const KLibRect* GetBounds() override { return m_rects; }
    void SetupGrid(const KLibRect*, const KLibSize*) override {}

private:
    KLibRect m_rects[kDirtyRects];
};

// Keeps the size it is given and hands out the fixed dirty list. There is no surface, so no pixel
// work enters the timings.
class NullDrawTarget final : public KLibCounted<IKDrawTarget> {
public:
    NullDrawTarget() { m_dirty.ResetCom(new NullMultiRects()); }
    std::int32_t GetType() override { return 1; }
    HRESULT SetSize(const KLibSize* size) override {
        m_size = *size;
        return S_OK;
    }
    const KLibSize* GetSize() override { return &m_size; }
    HRESULT SetClearColor(std::uint32_t) override { return S_OK; }
    HRESULT Clear(const KLibRect*) override { return S_OK; }
    // The pointer is borrowed: m_dirty holds the list, so it must not be used after the target is
    // gone.
    IKMultiRects* GetDirtyRects() override { return m_dirty.Get(); }
    IKBg* GetSurface() override { return nullptr; }

private:
    KLibSize m_size;
    ref_ptr<IKMultiRects> m_dirty;
};

// Only the kind bits differ from the base sprite. They mark the job as one that draws; the draw
// calls themselves are the base class's.
class DrawingSprite final : public KLibSprite {
public:
    DrawingSprite() { SetKind(kJobKindSprite | kJobKindDraws); }
};

// The interface manager must already exist, since the factory is registered with it.
template <class T>
void Register(const CLSID& clsid) {
    ref_ptr<IKFactory> factory;
    factory.ResetCom(new KLibFactory<T>());
    GetInterfaceMng()->RegisterFactory(clsid, factory.Get());
}

// A root job with a 1920 x 1080 frame on the null target, and its jobs.
struct Scene {
    // The fakes are registered before the root job is made, because nothing here hands the root a
    // target directly; it comes through the class ids.
    Scene() {
        CreateInterfaceMng();
        Register<NullDrawTarget>(CLSID_KLibDrawTarget2D);
        Register<NullMultiRects>(CLSID_KLibMultiRects);
        root = ref_ptr<KLibRootJob>::New();
        const KLibSize size{1920, 1080};
        root->SetFrameSize(&size);
    }
    // Members are destroyed only after this body ends, so the root and the jobs are let go by hand
    // first. Otherwise they would outlive the interface manager.
    ~Scene() {
        root.Reset();
        jobs.clear();
        ReleaseInterfaceMng();
    }

    // Flat puts all jobs under the root. Layered makes 100 layers and shares the count among them:
    // 1000 gives 10 children each, so 1100 jobs with the layers. The division drops a remainder,
    // and a count below 100 leaves the layers empty.
    template <class T>
    void Build(int count, bool layered) {
        if (!layered) {
            for (int i = 0; i < count; ++i) Add(root.Get(), ref_ptr<T>::New(), i);
        } else {
            const int perLayer = count / 100;
            for (int i = 0; i < 100; ++i) {
                auto layer = ref_ptr<T>::New();
                Add(root.Get(), layer, i);
                for (int j = 0; j < perLayer; ++j) Add(layer.Get(), ref_ptr<T>::New(), j);
            }
        }
        // Done before the caller starts its clock, so the first timed frame doesn't pay for the
        // insertions.
        root->RunFrame();  // applies the additions
    }

    // Keys restart at 0 under each parent. The second reference in jobs lets the floor loops reach
    // the jobs without walking the tree.
    template <class T>
    void Add(KLibJob* parent, ref_ptr<T> job, std::int32_t key) {
        parent->AddChild(job.Get(), key);
        jobs.push_back(job);
    }

    ref_ptr<KLibRootJob> root;
    std::vector<ref_ptr<KLibJob>> jobs;
};

void BM_WalkFlat(benchmark::State& state) {
    Scene scene;
    scene.Build<KLibJob>(static_cast<int>(state.range(0)), false);
    // Switched off after Build, so the timed frames are the walk without the draw pass.
    scene.root->SetDrawEnable(false);
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) scene.root->RunFrame();
    ReportFrameShare(state, platform::PerformanceCounter() - start);
}

// Compare with the flat walk per job, not per argument: the 100 layers come on top, 10100 jobs for
// an argument of 10000.
void BM_WalkLayered(benchmark::State& state) {
    Scene scene;
    scene.Build<KLibJob>(static_cast<int>(state.range(0)), true);
    scene.root->SetDrawEnable(false);
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) scene.root->RunFrame();
    ReportFrameShare(state, platform::PerformanceCounter() - start);
}

// The walk's floor: the virtual calls every job gets each frame, in a flat loop.
void BM_WalkFloor(benchmark::State& state) {
    Scene scene;
    scene.Build<KLibJob>(static_cast<int>(state.range(0)), false);
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        for (const auto& job : scene.jobs) {
            // The kind is otherwise unused; this keeps the compiler from discarding the result.
            benchmark::DoNotOptimize(job->GetKind());
            job->Exec();
        }
    }
    ReportFrameShare(state, platform::PerformanceCounter() - start);
}

void BM_FullFrame(benchmark::State& state) {
    Scene scene;
    scene.Build<DrawingSprite>(static_cast<int>(state.range(0)), false);
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) scene.root->RunFrame();
    ReportFrameShare(state, platform::PerformanceCounter() - start);
    // Worked out rather than counted, and per frame: 1000 sprites by 50 rectangles is 50000.
    state.counters["draws"] = benchmark::Counter(static_cast<double>(state.range(0) * kDirtyRects));
}

// The full frame's floor: the same sprite calls in a flat loop.
void BM_FullFrameFloor(benchmark::State& state) {
    Scene scene;
    scene.Build<DrawingSprite>(static_cast<int>(state.range(0)), false);
    IKDrawTarget* target = scene.root->GetDrawTarget();
    IKMultiRects* dirty = target->GetDirtyRects();
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        // Fetched inside the loop, so these two calls are part of each floor frame.
        const KLibRect* rects = dirty->GetRects();
        const std::int32_t count = dirty->Count();
        for (const auto& job : scene.jobs) {
            // The cast holds because Build put nothing but DrawingSprite objects in jobs.
            auto* sprite = static_cast<KLibSprite*>(job.Get());
            benchmark::DoNotOptimize(sprite->GetKind());
            sprite->Exec();
            sprite->UpdateDrawState(nullptr, target);
        }
        // A second pass, so every sprite is executed and updated before the first one draws. Each
        // sprite then gets one PreDraw, 50 Draw calls and one PostDraw.
        for (const auto& job : scene.jobs) {
            auto* sprite = static_cast<KLibSprite*>(job.Get());
            const KLibSpriteDrawState* drawState = sprite->GetDrawState();
            sprite->PreDraw();
            for (std::int32_t i = 0; i < count; ++i) sprite->Draw(nullptr, drawState, &rects[i]);
            sprite->PostDraw();
        }
    }
    ReportFrameShare(state, platform::PerformanceCounter() - start);
}

// Walks, full frame and floors share the same arguments, so their results pair up. Both are
// multiples of 100, which the layered build divides evenly.
BENCHMARK(BM_WalkFlat)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkLayered)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullFrameFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
