// Fibres: a body that runs on a stack of its own, on the thread that
// switches into it, and hands control back in its middle.
//
// A fibre remembers the context that switched into it last, so switching
// back always returns to that resumer; a body may itself switch into another
// fibre (nesting). Each stack is mapped memory with an inaccessible guard page
// below it: an overflow faults at once instead of overwriting other memory.
// Under AddressSanitizer every switch is announced, so the sanitizer knows
// which stack is current (exceptions thrown on a fibre included).
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

class Fiber {
public:
    // Runs on the fibre's stack. It must not let an exception escape; when it
    // returns, the fibre ends and control goes back to its resumer for good.
    using Entry = void (*)(void* argument);

    // Stack size used when 0 is asked for.
    static constexpr std::size_t kDefaultStackSize = 1024 * 1024;
    // No stack is smaller: sanitizer builds need room.
    static constexpr std::size_t kMinimumStackSize = 64 * 1024;

    // The stack size actually mapped for a request: 0 means the default; any
    // size is rounded up to whole pages and is at least the minimum.
    static std::size_t StackSizeFor(std::size_t requested);

    // Makes a fibre that will run entry(argument) at its first SwitchIn. Null
    // when the stack or the context cannot be made. Nothing runs yet.
    static std::unique_ptr<Fiber> Create(std::size_t stackSize, Entry entry, void* argument);
    // Tests: while set, Create fails as when no memory can be mapped.
    static void FailCreationForTesting(bool fail);

    // Frees the stack. The fibre must not be running: destroy it only from
    // outside, after it has switched back (suspended or ended).
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // From outside the fibre: runs it until it switches back or ends. Does
    // nothing once the fibre has ended.
    void SwitchIn();
    // From inside the fibre: suspends it and returns to the context that
    // switched in; returns when the fibre is switched into again.
    void SwitchOut();

    bool HasEnded() const { return m_ended; }
    std::size_t StackSize() const { return m_stackSize; }

private:
    struct Context;

    Fiber() = default;
    static void Trampoline();

    // Sanitizer announcements; empty in builds without AddressSanitizer.
    void AnnounceSwitchToResumer(bool ending);
    void AnnounceArrivalOnFiber();

    Entry m_entry = nullptr;
    void* m_argument = nullptr;
    void* m_mapping = nullptr;  // guard page followed by the stack
    std::size_t m_mappingSize = 0;
    void* m_stack = nullptr;
    std::size_t m_stackSize = 0;
    std::unique_ptr<Context> m_context;
    bool m_ended = false;
    bool m_running = false;

    // What the sanitizer needs to switch back to the resumer's stack.
    void* m_fakeStack = nullptr;
    const void* m_resumerStack = nullptr;
    std::size_t m_resumerStackSize = 0;
};

}  // namespace platform
