// Shared by the sound tests: streams over built files, a window that runs
// its hooks as the main window does, and reading a decoder out.
#pragma once

#include <cstdint>
#include <vector>

#include "data/mem_stream.h"
#include "device/pcm_decoder.h"
#include "device/window.h"
#include "kernel/ref_ptr.h"
#include "platform/window/native_window.h"
#include "platform/window/window_messages.h"
#include "tests/fixtures/null_devices.h"

namespace sound_test {

using Bytes = std::vector<std::uint8_t>;

// A growable memory stream holding a copy of the bytes, at position 0.
inline ref_ptr<IKStream> StreamOver(const Bytes& bytes) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->Seek(0);
    return ref_ptr<IKStream>(stream);
}

// Holds an object a creation call handed out with one reference.
template <class T>
ref_ptr<T> Adopt(T* created) {
    ref_ptr<T> held;
    held.ResetCom(created);
    if (created) created->Release();
    return held;
}

// Reads size-byte pieces until a read gives less than asked or limit bytes
// have come.
inline Bytes ReadAll(IKPcmDecoder& decoder, std::int32_t size = 4096, std::size_t limit = 1 << 26) {
    Bytes out;
    Bytes piece(static_cast<std::size_t>(size));
    while (out.size() < limit) {
        const std::int32_t read = decoder.Read(piece.data(), size);
        out.insert(out.end(), piece.begin(), piece.begin() + read);
        if (read < size) break;
    }
    return out;
}

inline Bytes Read(IKPcmDecoder& decoder, std::int32_t size) {
    Bytes out(static_cast<std::size_t>(size));
    out.resize(static_cast<std::size_t>(decoder.Read(out.data(), size)));
    return out;
}

inline std::vector<std::int16_t> Samples(const Bytes& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// A main window on the platform's window (SDL's dummy driver in the tests)
// whose procedure runs the hooks, newest first, until one handles the
// message; it records the messages that passed every hook.
class HookWindow final : public NullWindow {
public:
    HookWindow() {
        m_handle = platform::CreateNativeWindow("sound", 0, 0, 0, 64, 64,
                                                [this](void* window, UINT message, std::uintptr_t w, std::intptr_t l) {
                                                    return Dispatch(window, message, w, l);
                                                });
    }
    ~HookWindow() override {
        m_hooks.clear();
        if (platform::IsWindow(m_handle)) platform::DestroyWindow(m_handle);
    }
    HRESULT Create(const char*, DWORD, std::int32_t, std::int32_t, std::int32_t, std::int32_t, void*, void*, void*,
                   const char*) override {
        return S_OK;
    }
    void* GetHandle() override { return m_handle; }
    HRESULT AddHook(IKWindowHook* hook) override {
        RemoveHook(hook);
        ref_ptr<IKWindowHook> held;
        held.ResetCom(hook);
        m_hooks.insert(m_hooks.begin(), held);
        return S_OK;
    }
    HRESULT RemoveHook(IKWindowHook* hook) override {
        std::erase_if(m_hooks, [hook](const ref_ptr<IKWindowHook>& held) { return held.Get() == hook; });
        return S_OK;
    }
    KLibMenubar* GetMenubar() override { return nullptr; }

    std::size_t HookCount() const { return m_hooks.size(); }
    // (message, wParam) of every message no hook handled.
    std::vector<std::pair<UINT, std::uintptr_t>> passed;

private:
    std::intptr_t Dispatch(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
        const std::vector<ref_ptr<IKWindowHook>> hooks = m_hooks;
        for (const ref_ptr<IKWindowHook>& hook : hooks) {
            KLibWindowCallbackInfo info;
            const std::intptr_t result = hook->Invoke(window, message, wParam, lParam, info);
            if (info.handled) return result;
        }
        passed.emplace_back(message, wParam);
        return 0;
    }

    void* m_handle = nullptr;
    std::vector<ref_ptr<IKWindowHook>> m_hooks;
};

}  // namespace sound_test
