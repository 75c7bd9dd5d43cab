// The CRC-32 of a stream against zlib's crc32() over the same bytes.
#include <zlib.h>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "data/mem_stream.h"
#include "data/stream_crc.h"
#include "tests/data/test_bytes.h"

namespace {

constexpr std::uint32_t kSize = 8 << 20;
constexpr std::uint32_t kChunk = 1 << 20;

void BM_StreamCrcRun(benchmark::State& state) {
    EnsureInterfaceMng();
    const auto bytes = RandomBytes(kSize, 1);
    auto stream = ref_ptr<KLibMemStream>::New();
    stream->Write(bytes.data(), kSize);
    std::uint32_t crc = 0;
    for (auto _ : state) {
        stream->Seek(0);
        KLibStreamCrc checker(stream.Get(), 0, kChunk);
        // Handed over as a constant: in this build (GCC 12, the library's
        // DoNotOptimize taking a modifiable value as "+r,m") the value passed
        // by modifiable reference read 0 after the loop.
        const std::uint32_t value = checker.Run();
        benchmark::DoNotOptimize(value);
        crc = value;
    }
    if (crc != crc32(0, bytes.data(), kSize)) state.SkipWithError("CRC differs from zlib's");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_StreamCrcRun)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& state) {
    const auto bytes = RandomBytes(kSize, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0, bytes.data(), kSize));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

}  // namespace
