// Settings-tree speed: copying a page-sized tree and saving plus loading a
// large one (pages, history and saves copy trees through images), against a
// memcpy of the image's bytes; a three-name path lookup against one lookup
// of the whole path in a std::unordered_map; and a frame's settings reads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"

namespace {

// About 200 nodes and values, shaped like a page tree: a few groups with
// integers, texts and small arrays.
ref_ptr<KLibCDBNode> PageTree() {
    auto page = ref_ptr<KLibCDBNode>::New();
    for (int group = 0; group < 20; ++group) {
        const std::string base = "group" + std::to_string(group) + "/";
        page->SetLong(base + "x", group * 10);
        page->SetLong(base + "y", group * 20);
        page->SetString(base + "file", "bg/image" + std::to_string(group) + ".png");
        page->AppendLong(base + "rect", 0);
        page->AppendLong(base + "rect", 640);
        page->AppendString(base + "lines", "a line of text for the page");
        page->SetLong(base + "sub/state", 1);
        page->SetString(base + "sub/name", "name");
    }
    return page;
}

// 10,000 entries: 1,000 nodes with 9 values each.
ref_ptr<KLibCDBNode> LargeTree() {
    auto tree = ref_ptr<KLibCDBNode>::New();
    for (int node = 0; node < 1000; ++node) {
        const std::string base = "save" + std::to_string(node / 50) + "/slot" + std::to_string(node) + "/";
        for (int value = 0; value < 6; ++value) tree->SetLong(base + "v" + std::to_string(value), value);
        tree->SetString(base + "text", "some saved text");
        tree->AppendLong(base + "array", node);
        tree->AppendString(base + "texts", "entry");
    }
    return tree;
}

std::vector<std::uint8_t> ImageOf(KLibCDBNode& node) {
    auto stream = ref_ptr<KLibMemStream>::New();
    const std::uint32_t size = node.Save(stream.Get());
    std::vector<std::uint8_t> bytes(size);
    stream->Seek(0);
    stream->Read(bytes.data(), size);
    return bytes;
}

void BM_CopyPageTree(benchmark::State& state) {
    auto page = PageTree();
    auto target = ref_ptr<KLibCDBNode>::New();
    for (auto _ : state) benchmark::DoNotOptimize(target->Copy(page.Get()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(ImageOf(*page).size()));
}
BENCHMARK(BM_CopyPageTree);

void BM_MemcpyPageImage(benchmark::State& state) {
    auto page = PageTree();
    const std::vector<std::uint8_t> image = ImageOf(*page);
    std::vector<std::uint8_t> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_MemcpyPageImage);

void BM_SaveLoadLargeTree(benchmark::State& state) {
    auto tree = LargeTree();
    auto target = ref_ptr<KLibCDBNode>::New();
    std::uint32_t size = 0;
    for (auto _ : state) {
        auto stream = ref_ptr<KLibMemStream>::New();
        size = tree->Save(stream.Get());
        stream->Seek(0);
        benchmark::DoNotOptimize(target->Load(stream.Get()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_SaveLoadLargeTree)->Unit(benchmark::kMicrosecond);

void BM_MemcpyLargeImage(benchmark::State& state) {
    auto tree = LargeTree();
    const std::vector<std::uint8_t> image = ImageOf(*tree);
    std::vector<std::uint8_t> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_MemcpyLargeImage)->Unit(benchmark::kMicrosecond);

const std::string kPath = "music/channel/volume";

void BM_GetLongPath(benchmark::State& state) {
    auto tree = LargeTree();
    tree->SetLong(kPath, 80);
    for (auto _ : state) benchmark::DoNotOptimize(tree->GetLong(kPath));
}
BENCHMARK(BM_GetLongPath);

// A frame's worth of settings reads: some sixty paths of a configuration,
// each read once a frame, enough that some of them share a slot of the
// lookup memory.
void BM_FrameOfSettingsReads(benchmark::State& state) {
    auto config = LargeTree();
    std::vector<std::string> paths;
    for (int group = 0; group < 6; ++group)
        for (int name = 0; name < 10; ++name)
            paths.push_back("config" + std::to_string(group) + "/setting_" + std::to_string(name));
    for (const std::string& path : paths) config->SetLong(path, 1);
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (const std::string& path : paths) sum += config->GetLong(path);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_FrameOfSettingsReads);

void BM_UnorderedMapWholePath(benchmark::State& state) {
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < 10000; ++i) map["save/slot" + std::to_string(i) + "/v"] = i;
    map[kPath] = 80;
    for (auto _ : state) benchmark::DoNotOptimize(map.find(kPath)->second);
}
BENCHMARK(BM_UnorderedMapWholePath);

}  // namespace
