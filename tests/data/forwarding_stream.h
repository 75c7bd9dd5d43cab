// A stream that hands every call to a memory stream without being one, so
// code that reads memory streams in place takes its general path.
#pragma once

#include <cstdint>
#include <vector>

#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"

class ForwardingStream : public KLibCounted<IKStream> {
public:
    ForwardingStream() : m_memory(ref_ptr<KLibMemStream>::New()) {}
    explicit ForwardingStream(const std::vector<std::uint8_t>& bytes) : ForwardingStream() {
        m_memory->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        m_memory->Seek(0);
    }
    std::uint32_t Read(void* destination, std::uint32_t n) override { return m_memory->Read(destination, n); }
    std::uint32_t Write(const void* source, std::uint32_t n) override { return m_memory->Write(source, n); }
    std::uint32_t Seek(std::uint32_t position) override { return m_memory->Seek(position); }
    std::uint32_t GetSize() override { return m_memory->GetSize(); }
    std::uint32_t Tell() override { return m_memory->Tell(); }

private:
    ref_ptr<KLibMemStream> m_memory;
};
