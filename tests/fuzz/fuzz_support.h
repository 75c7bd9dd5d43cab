// Shared by the fuzz targets: boxes that would be shown on bad input are
// swallowed (the headless backend would print every one) and, in the targets
// whose readers show them, forgotten at the run's end, and the input is
// handed to readers as a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/mem_stream.h"
#include "engine/builtin_class_table.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "platform/message_boxes/message_box.h"

class SilentMessageBoxes final : public platform::MessageBoxBackend {
public:
    platform::MessageBoxResult Show(void*, const std::string&, const std::string&, platform::MessageBoxButtons,
                                    platform::MessageBoxResult defaultButton) override {
        return defaultButton;
    }
};

inline void SilenceMessageBoxes() { platform::SetMessageBoxBackend(std::make_unique<SilentMessageBoxes>()); }

// Every box shown is recorded for tests to read, whatever the backend. A
// target whose reader shows boxes keeps one of these alive through its run:
// the record is cleared as the run ends, so the run frees what it allocated
// (after a run that keeps allocations libFuzzer runs the input again with a
// whole leak scan) and the record does not grow over a fuzzing session.
class ForgetBoxesAtRunEnd {
public:
    ForgetBoxesAtRunEnd() = default;
    ~ForgetBoxesAtRunEnd() { platform::ClearRecordedMessageBoxes(); }
    ForgetBoxesAtRunEnd(const ForgetBoxesAtRunEnd&) = delete;
    ForgetBoxesAtRunEnd& operator=(const ForgetBoxesAtRunEnd&) = delete;
};

// Readers make their buffers through the interface manager, as in the game.
inline void StartEngineForFuzzing() {
    SilenceMessageBoxes();
    InstallEngineBuiltinClasses();
    if (!GetInterfaceMng()) CreateInterfaceMng();
}

// The input as a stream over a copy of its own (the stream is a view, and
// readers may write into what they are given), alive as long as this is.
class FuzzInputStream {
public:
    FuzzInputStream(const std::uint8_t* data, std::size_t size)
        : m_bytes(data, data + size),
          m_stream(ref_ptr<KLibMemStream>::New(m_bytes.data(), static_cast<std::uint32_t>(m_bytes.size()))) {}
    KLibMemStream* Get() const { return m_stream.Get(); }

private:
    std::vector<std::uint8_t> m_bytes;
    ref_ptr<KLibMemStream> m_stream;
};
