// The byte stream every reader and writer of the engine moves bytes through:
// files, memory, sealed files, archive members and decoders look alike.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"

// Positions and sizes are unsigned 32-bit byte counts; no stream reaches 4 GiB.
struct IKStream : IUnknown {
    // Copies up to n bytes to destination; the number copied.
    virtual std::uint32_t Read(void* destination, std::uint32_t n) = 0;
    // Stores up to n bytes from source; the number stored.
    virtual std::uint32_t Write(const void* source, std::uint32_t n) = 0;
    // Moves to an absolute position. What it returns differs by stream kind.
    virtual std::uint32_t Seek(std::uint32_t position) = 0;
    virtual std::uint32_t GetSize() = 0;
    virtual std::uint32_t Tell() = 0;
};
