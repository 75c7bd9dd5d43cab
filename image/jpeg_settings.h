// How the JPEG savers read their options and their pictures.
#pragma once

#include <vector>

#include "image/bg.h"
#include "image/jpeg_library.h"
#include "kernel/tag_command.h"

// The settings of the last "jpeg" command over `settings`: "quality" and
// "baseline" (on exactly for "enable") when given, "method" ("slow", "fast",
// else floating point) and, with readSampling, "sample" ("422" 2 x 1, "444"
// 1 x 1, else 2 x 2 luminance sampling).
JpegEncodeSettings JpegSettingsFrom(const std::vector<TagCommand>& commands, JpegEncodeSettings settings,
                                    bool readSampling);

// The picture's size and rows into the job; false for a picture without pixels.
bool JpegRowsOf(IKBg* picture, JpegEncodeJob& job);
