// The last resort: tells the player what went wrong and ends the process.
#pragma once

// Shows the formatted text in a box captioned "システムエラー", then a second
// box "システムを終了します", then ends the process with exit status 255
// through the normal exit path, so static objects are destroyed (open logs
// are closed whole). Never returns. Outside text goes in as an argument of
// "%s", never as the format.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
