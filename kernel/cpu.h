// What the machine offers the engine's parallel and SIMD picture work: the
// number of workers to split rows over and whether SSE code may run.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/unknown.h"

class KLibCPU : public KLibObject {
public:
    // Detects the processors and the features (platform facts, which tests
    // can replace) and starts the options from them.
    KLibCPU();

    // "enable_sse": "false" switches SSE code off, anything else allows it
    // when the processor has it. "thread_num": "auto" or a decimal count,
    // clamped to 1 .. the logical processor count. Other names are ignored.
    // Names and values compare exactly, letter case included.
    void SetOption(const std::string& name, const std::string& value);

    // "enable_sse": "true"/"false"; "thread_num": "auto" or the count; other
    // names: "".
    std::string GetOption(const std::string& name) const;

    std::uint32_t GetLogicalProcessorCount() const { return m_logicalProcessors; }
    std::uint32_t GetThreadNum() const { return m_threadNum; }
    bool IsSseSupported() const { return m_sseSupported != 0; }
    bool IsSseEnabled() const { return m_sseEnabled != 0; }

private:
    std::uint32_t m_logicalProcessors;
    std::uint32_t m_threadNum;
    std::uint8_t m_auto = 0;
    std::uint8_t m_sseSupported;
    std::uint8_t m_sseEnabled;
};

// The process-wide processor description, made on first use.
KLibCPU& GetCPU();
