// Buffers that cannot be had, for the code that must report it: for as long
// as a FailingBuffers lives there is either no interface manager at all, or
// one whose buffers get no memory. The data suite's own manager comes back
// afterwards.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "data/buffer.h"
#include "kernel/builtin_classes.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

enum class BufferFailure { kNoInterfaceMng, kNoMemory };

inline std::string BufferFailureName(BufferFailure failure) {
    return failure == BufferFailure::kNoInterfaceMng ? "NoInterfaceMng" : "NoMemory";
}

inline void PrintTo(BufferFailure failure, std::ostream* out) { *out << BufferFailureName(failure); }

// A buffer for which no memory is ever left.
class BufferWithoutMemory : public KLibCounted<IKBuffer> {
public:
    HRESULT Alloc(std::uint32_t n) override { return n == 0 ? S_OK : E_FAIL; }
    HRESULT Resize(std::uint32_t n) override { return Alloc(n); }
    HRESULT Free() override { return S_OK; }
    void* GetPointer() override { return nullptr; }
    std::uint32_t GetSize() override { return 0; }
};

class FailingBuffers {
public:
    explicit FailingBuffers(BufferFailure failure) {
        ReleaseInterfaceMng();
        if (failure == BufferFailure::kNoInterfaceMng) return;
        // The fake first: the first registration of a class wins.
        auto* mng = new KLibInterfaceMngClass;
        mng->AddRef();
        ref_ptr<IKFactory> factory;
        factory.ResetCom(MakeBuiltinFactory<BufferWithoutMemory>());
        mng->RegisterFactory(CLSID_KLibBuffer, factory.Get());
        SetInterfaceMng(mng);
        mng->SetUp();
    }
    ~FailingBuffers() {
        ReleaseInterfaceMng();
        CreateInterfaceMng();
    }
    FailingBuffers(const FailingBuffers&) = delete;
    FailingBuffers& operator=(const FailingBuffers&) = delete;
};
