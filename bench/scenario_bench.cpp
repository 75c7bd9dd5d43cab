// Script-table loading: the player's AppendFile (table load, header, row
// checks and the label walk) against the table reader loading the same bytes
// alone. The label walk should stay small next to parsing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "data/csv_read.h"
#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"
#include "scenario/scenario.h"

namespace {

constexpr int kRows = 50000;
constexpr int kRowsPerLabel = 20;

// A script of kRows rows: a label every kRowsPerLabel rows, a command now
// and then, and ten filled columns on every page row.
const std::string& ScriptBytes() {
    static const std::string bytes = [] {
        std::string text = "%line%,%seq%,%effect%,%music%,%voice%,%bg%,%st0_name%,%st0_face%,%name%,%text%,%comment%\r\n";
        for (int row = 1; row <= kRows; ++row) {
            const std::string line = std::to_string(row);
            if (row % kRowsPerLabel == 1) {
                text += line + ",@label" + line + ",,,,,,,,,\r\n";
            } else if (row % kRowsPerLabel == 10) {
                text += line + ",$go label1,,,,,,,,,\r\n";
            } else {
                text += line + ",,\"<shake time=200 power=3>\",12,v" + line + ",bg" + std::to_string(row % 40) +
                        ",girl,smile,名前,\"「今日はいい天気ですね、" + line + "」\",comment " + line + "\r\n";
            }
        }
        return text;
    }();
    return bytes;
}

ref_ptr<KLibMemStream> ScriptStream() {
    std::string& bytes = const_cast<std::string&>(ScriptBytes());
    return ref_ptr<KLibMemStream>::New(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void BM_CsvReadLoad(benchmark::State& state) {
    EnsureInterfaceMng();
    // Set-up and release run outside the timing, as for AppendFile below.
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<KLibCsvRead>();
        ref_ptr<KLibMemStream> stream = ScriptStream();
        state.ResumeTiming();
        if (!table->Load(stream.Get())) state.SkipWithError("Load failed");
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(ScriptBytes().size()));
}
BENCHMARK(BM_CsvReadLoad)->Unit(benchmark::kMillisecond);

void BM_AppendFile(benchmark::State& state) {
    EnsureInterfaceMng();
    for (auto _ : state) {
        state.PauseTiming();
        ref_ptr<KLibScenario> player = ref_ptr<KLibScenario>::New();
        ref_ptr<KLibMemStream> stream = ScriptStream();
        state.ResumeTiming();
        if (FAILED(player->AppendFile(stream.Get(), "bench"))) state.SkipWithError("AppendFile failed");
        state.PauseTiming();
        player.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(ScriptBytes().size()));
}
BENCHMARK(BM_AppendFile)->Unit(benchmark::kMillisecond);

}  // namespace
