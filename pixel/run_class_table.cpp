#include "pixel/pixel_tables.h"

namespace {

constexpr bool EveryRowCoversTheIndices() {
    for (const auto& row : RunClassLengths) {
        int sum = 0;
        for (std::int16_t length : row) sum += length > 0 ? length : 0;
        if (sum != 1024) return false;
    }
    return true;
}
// The table is built from the constant rows; each must cover 0..1023 exactly.
static_assert(EveryRowCoversTheIndices());

}  // namespace

void BuildRunClassTable() {
    for (int row = 0; row < 4; ++row) {
        int index = 0;
        for (int run = 0; run < 9; ++run)
            for (int i = 0; i < RunClassLengths[row][run] && index < 1024; ++i)
                RunClassTable[index++][row] = static_cast<std::uint8_t>(run);
    }
}
