// Integrity sidecar files: "<file>.sig.$" records a file's last-write time,
// size and CRC-32, so that a later check can tell whether the file changed.
//
// Sidecar record, 20 bytes, little-endian: the last-write time as a Windows
// file time (8 bytes), the size's low and high 32 bits, the CRC-32 of the
// whole file.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/callback.h"
#include "platform/system/wintypes.h"

class KLibSigFile {
public:
    // Told after each chunk of the CRC: the bytes done and the file size.
    using ProgressCallback = IKCallbackProc_v2<std::uint32_t, std::uint32_t>;

    // The answers of Check.
    enum CheckResult : int {
        kMatch = 0,
        kCrcDiffers = 1,
        kTargetMissing = 2,
        kTimeDiffers = 3,
        kCrcAndTimeDiffer = 4,
        kSidecarBad = 5,
        // The CRC could not be computed (no buffer to read the file through):
        // nothing is known about the file.
        kCrcFailed = 6,
    };

    static constexpr std::uint32_t kRecordSize = 20;
    static constexpr std::uint32_t kChunkSize = 0x100000;

    // Writes "<path>.sig.$" for the file at the path and gives it the file's
    // last-access and last-write times. S_OK, or E_FAIL with the error text
    // set (also when the CRC could not be computed: no sidecar is written).
    HRESULT Make(const char* path, ProgressCallback* progress);
    // Checks the file that the sidecar at the path belongs to (the sidecar
    // path less its last 6 characters). One of CheckResult; the error text
    // says why when it is not kMatch.
    int Check(const char* sidecarPath, ProgressCallback* progress);

    const std::string& GetErrorText() const { return m_error; }

private:
    std::string m_error;
};
