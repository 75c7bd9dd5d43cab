// Loading a scenario table of several megabytes from memory, as text and as
// its binary form. The anchor reads the same text into memory and counts its
// lines with memchr.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "data/csv_read.h"
#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Rows like a scenario script's: a label, a speaker, a line of Shift-JIS
// text (some quoted, holding commas and line breaks), numbers and flags.
const std::string& ScenarioText() {
    // Built by the lambda on the first call and kept for the whole run, so every caller gets the
    // same bytes and pointers into them stay valid.
    static const std::string text = [] {
        std::string csv = "%label%,%name%,%text%,%voice%,%wait%,%x%,%fade%\r\n";
        const char* speakers[] = {"春香", "千早", "ナレーション", ""};
        const char* lines[] = {
            "今日はいい天気ですね。",
            "\"そうですね、散歩にでも行きましょうか。\"",
            "\"「待って、\r\nまだ準備が……」\"",
            "\"彼女は言った。\"\"また明日ね\"\"と。\"",
        };
        // The size is tested before a row is added, so the text ends with a whole row, at or just
        // past 4,194,304 bytes.
        for (int row = 0; csv.size() < (4u << 20); ++row) {
            // Only every 50th row carries a label: row 0 gets *scene0, row 50 gets *scene1, and
            // the rows between start with an empty field.
            csv += row % 50 == 0 ? "*scene" + std::to_string(row / 50) : std::string();
            csv += ",";
            csv += speakers[row % 4];
            csv += ",";
            csv += lines[row % 4];
            csv += ",v" + std::to_string(100000 + row) + ",";
            // Row 12 gives 12 for the wait and, as 12 % 7 - 3 is 2 and 12 % 10 is 2, 2.2 for x;
            // row 0 gives 0 and -3.0.
            csv += std::to_string(row % 120) + "," + std::to_string(row % 7 - 3) + "." + std::to_string(row % 10);
            csv += ",0.5\r\n";
        }
        return csv;
    }();
    return text;
}

const Bytes& BinaryTable() {
    static const Bytes bytes = [] {
        EnsureInterfaceMng();
        auto text = ref_ptr<KLibMemStream>::New();
        text->Write(ScenarioText().data(), static_cast<std::uint32_t>(ScenarioText().size()));
        // Load has to start at the first byte, not where the write ended.
        text->Seek(0);
        KLibCsvRead table;
        table.Load(text.Get());
        auto binary = ref_ptr<KLibMemStream>::New();
        table.WriteBinary(binary.Get());
        Bytes out(binary->GetSize());
        binary->Seek(0);
        binary->Read(out.data(), static_cast<std::uint32_t>(out.size()));
        return out;
    }();
    return bytes;
}

// The stream is filled once, outside the timing; each iteration rewinds it and loads into a new
// table, so building and destroying the table is timed too.
void LoadTable(benchmark::State& state, const void* bytes, std::size_t size) {
    EnsureInterfaceMng();
    auto stream = ref_ptr<KLibMemStream>::New();
    stream->Write(bytes, static_cast<std::uint32_t>(size));
    for (auto _ : state) {
        stream->Seek(0);
        KLibCsvRead table;
        if (!table.Load(stream.Get())) {
            state.SkipWithError("the table does not load");
            return;
        }
        benchmark::DoNotOptimize(table.GetRowCount());
    }
    // Both forms are credited with the text's size, so the binary form's rate reads as text loaded
    // per second and compares directly with the text's.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ScenarioText().size()));
}

void BM_CsvLoadText(benchmark::State& state) { LoadTable(state, ScenarioText().data(), ScenarioText().size()); }
void BM_CsvLoadBinary(benchmark::State& state) { LoadTable(state, BinaryTable().data(), BinaryTable().size()); }
BENCHMARK(BM_CsvLoadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvLoadBinary)->Unit(benchmark::kMillisecond);

void BM_AnchorReadAndCountLines(benchmark::State& state) {
    EnsureInterfaceMng();
    auto stream = ref_ptr<KLibMemStream>::New();
    stream->Write(ScenarioText().data(), static_cast<std::uint32_t>(ScenarioText().size()));
    for (auto _ : state) {
        stream->Seek(0);
        // Allocated and zeroed in every iteration, as part of the timed work. The extra byte lies
        // past end and is not searched.
        std::vector<char> buffer(stream->GetSize() + 1);
        stream->Read(buffer.data(), stream->GetSize());
        std::size_t lines = 0;
        const char* end = buffer.data() + buffer.size() - 1;
        // Each hit is counted and the search resumes one byte after it. The text closes with a
        // line break, so the last search has length 0 and returns null, which ends the loop.
        // Breaks inside quoted fields count too, so the total is higher than the number of rows.
        for (const char* p = buffer.data(); (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ScenarioText().size()));
}
BENCHMARK(BM_AnchorReadAndCountLines)->Unit(benchmark::kMillisecond);

}  // namespace
