// IKBgMng::Load of a name already in the picture cache, with 10, 100 and
// 1000 entries in it (all within its byte limit). Anchor: a std::mutex-
// guarded std::unordered_map<std::string, ref_ptr<IKBg>> look-up of the same
// key, the base path joined to the name. The trim every load runs first is
// what could grow with the entries; it skips its walk while the entries fit
// the limit, so the cost at 1000 entries should stay near that at 10.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/builtin_class_table.h"
#include "image/klib_bg.h"
#include "image/klib_bg_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"

namespace {

void EnsureEngine() {
    static const bool ready = [] {
        InstallEngineBuiltinClasses();
        static KLibInterfaceMng scope;
        return true;
    }();
    (void)ready;
}

std::string NameOf(std::int64_t i) { return "bench/picture" + std::to_string(i) + ".png"; }

ref_ptr<IKBg> SmallPicture() {
    auto picture = ref_ptr<KLibBg>::New();
    picture->Create(16, 16, true, false);
    return picture;
}

void BM_BgMngLoadCached(benchmark::State& state) {
    EnsureEngine();
    auto manager = ref_ptr<KLibBgMng>::New();
    manager->ClearCash();
    manager->SetCashSize(KLibBgMng::kCashLimit);
    for (std::int64_t i = 0; i < state.range(0); ++i)
        manager->AddCash(NameOf(i).c_str(), SmallPicture().Get(), KLibBgMng::kCacheFlag);
    const std::string name = NameOf(state.range(0) / 2);
    for (auto _ : state) {
        IKBg* picture = nullptr;
        manager->Load(name.c_str(), &picture, KLibBgMng::kCacheFlag);
        benchmark::DoNotOptimize(picture);
        picture->Release();
    }
    manager->ClearCash();
}

void BM_MutexMapLookup(benchmark::State& state) {
    EnsureEngine();
    std::mutex mutex;
    std::unordered_map<std::string, ref_ptr<IKBg>> map;
    for (std::int64_t i = 0; i < state.range(0); ++i) map.emplace(NameOf(i), SmallPicture());
    const std::string basePath;
    const std::string name = NameOf(state.range(0) / 2);
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        const auto found = map.find(basePath + name);
        ref_ptr<IKBg> picture = found->second;
        benchmark::DoNotOptimize(picture.Get());
    }
}

BENCHMARK(BM_BgMngLoadCached)->ArgName("entries")->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_MutexMapLookup)->ArgName("entries")->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
