// Script and data tables (CSV text or ".bcs") from arbitrary bytes, every
// cell read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/csv_read.h"
#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The table reads from a stream over the fuzzer's bytes, so the stream is declared first and
    // outlives it.
    const FuzzInputStream source(data, size);
    KLibCsvRead table;
    if (!table.Load(source.Get())) return 0;
    for (std::int32_t row = 0; row < table.GetRowCount(); ++row) {
        // The width is asked for row by row; a row reporting no columns is skipped.
        for (std::int32_t column = 0; column < table.GetColumnCount(row); ++column) {
            // The column comes before the row here. The results are dropped: the conversions run
            // even on text that is no number.
            table.GetText(column, row);
            table.GetInt(column, row);
            table.GetFloat(column, row);
        }
    }
    return 0;
}
