// The sample levels of a status record, from the bytes at a play position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/sound.h"

// Fills the parts the status's flags ask for (current samples, averages,
// peaks) from interleaved samples of the given width in bytes (1 unsigned,
// 2 signed, 3 and 4 signed by their top two bytes), frame f channel c at
// byte (f x channels + c) x width. Only whole frames inside size bytes are
// read, at most 100; channels beyond the record's eight are not reported.
// Magnitudes are absolute values on the signed 16-bit scale (8-bit samples
// become (s - 128) x 256); averages divide by 10, 50 and 100 whatever was
// read. Nothing for a width outside 1...4 or no channels.
void FillPcmLevels(KLibPcmStatus& status, const std::uint8_t* bytes, std::size_t size, std::uint32_t width,
                   std::uint32_t channels);
