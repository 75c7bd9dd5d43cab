#include "platform/system/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_FIBER_ASAN 1
#endif
#endif

#if defined(ENGINE_FIBER_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

struct Fiber::Context {
    ucontext_t fiber;
    ucontext_t resumer;
};

namespace {

std::size_t PageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// makecontext passes only int arguments; the fibre being started is handed
// over here instead, just before the first switch into it.
thread_local Fiber* t_starting = nullptr;

std::atomic<bool> g_failCreation{false};

}  // namespace

void Fiber::FailCreationForTesting(bool fail) { g_failCreation.store(fail, std::memory_order_relaxed); }

std::size_t Fiber::StackSizeFor(std::size_t requested) {
    const std::size_t page = PageSize();
    std::size_t size = requested == 0 ? kDefaultStackSize : requested;
    if (size < kMinimumStackSize) size = kMinimumStackSize;
    // Far beyond any mapping that could succeed; keeps the rounding exact.
    if (size > SIZE_MAX / 2) size = SIZE_MAX / 2;
    return (size + page - 1) / page * page;
}

std::unique_ptr<Fiber> Fiber::Create(std::size_t stackSize, Entry entry, void* argument) {
    if (!entry || g_failCreation.load(std::memory_order_relaxed)) return nullptr;
    const std::size_t page = PageSize();
    const std::size_t size = StackSizeFor(stackSize);

    std::unique_ptr<Fiber> fiber(new Fiber);
    fiber->m_entry = entry;
    fiber->m_argument = argument;
    fiber->m_mappingSize = size + page;
    void* mapping = mmap(nullptr, fiber->m_mappingSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    fiber->m_mapping = mapping;
    // The stack grows down: the guard page is the lowest one.
    if (mprotect(mapping, page, PROT_NONE) != 0) return nullptr;
    fiber->m_stack = static_cast<char*>(mapping) + page;
    fiber->m_stackSize = size;

    fiber->m_context = std::make_unique<Context>();
    ucontext_t& context = fiber->m_context->fiber;
    if (getcontext(&context) != 0) return nullptr;
    context.uc_stack.ss_sp = fiber->m_stack;
    context.uc_stack.ss_size = fiber->m_stackSize;
    context.uc_link = nullptr;
    makecontext(&context, &Fiber::Trampoline, 0);
    return fiber;
}

Fiber::~Fiber() {
    if (m_mapping) munmap(m_mapping, m_mappingSize);
}

void Fiber::SwitchIn() {
    if (m_ended || m_running) return;
    m_running = true;
    t_starting = this;
#if defined(ENGINE_FIBER_ASAN)
    void* resumerFakeStack = nullptr;
    __sanitizer_start_switch_fiber(&resumerFakeStack, m_stack, m_stackSize);
#endif
    swapcontext(&m_context->resumer, &m_context->fiber);
#if defined(ENGINE_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(resumerFakeStack, nullptr, nullptr);
#endif
    m_running = false;
}

void Fiber::SwitchOut() {
    if (!m_running) return;
    AnnounceSwitchToResumer(false);
    swapcontext(&m_context->fiber, &m_context->resumer);
    AnnounceArrivalOnFiber();
}

void Fiber::Trampoline() {
    Fiber* self = t_starting;
    t_starting = nullptr;
    self->AnnounceArrivalOnFiber();
    self->m_entry(self->m_argument);
    self->m_ended = true;
    // This stack is never entered again: the sanitizer may drop what it
    // kept for it.
    self->AnnounceSwitchToResumer(true);
    setcontext(&self->m_context->resumer);
    std::abort();  // setcontext returns only when it fails
}

void Fiber::AnnounceSwitchToResumer([[maybe_unused]] bool ending) {
#if defined(ENGINE_FIBER_ASAN)
    __sanitizer_start_switch_fiber(ending ? nullptr : &m_fakeStack, m_resumerStack, m_resumerStackSize);
#endif
}

void Fiber::AnnounceArrivalOnFiber() {
#if defined(ENGINE_FIBER_ASAN)
    // The resumer may differ from one switch to the next (nested fibres):
    // learn its stack every time.
    __sanitizer_finish_switch_fiber(m_fakeStack, &m_resumerStack, &m_resumerStackSize);
#endif
}

}  // namespace platform
