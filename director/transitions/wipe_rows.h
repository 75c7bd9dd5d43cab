// The strip wipe's rows: every pixel of the base row moves toward the new
// picture by its own level, exactly as an opacity blit of that pixel alone
// would draw it onto a picture without alpha holding the base (level 0
// keeps the base pixel, 255 copies the new one, a level between mixes all
// four bytes by the blits' opacity rule), and goes to the output row (which
// may be the base row). The SSE2 row computes exactly what the portable row
// does.
#pragma once

#include <cstdint>

namespace wipe_rows {

void MixLevelRowPortable(std::uint32_t* out, const std::uint32_t* base, const std::uint32_t* now,
                         const std::uint8_t* levels, std::int32_t count);
// Four pixels at a time; false when this build has no SSE2 (the row is then
// not written).
bool MixLevelRowSse2(std::uint32_t* out, const std::uint32_t* base, const std::uint32_t* now,
                     const std::uint8_t* levels, std::int32_t count);
// The fastest row the processor and the engine's options allow.
void MixLevelRow(std::uint32_t* out, const std::uint32_t* base, const std::uint32_t* now, const std::uint8_t* levels,
                 std::int32_t count);

}  // namespace wipe_rows
