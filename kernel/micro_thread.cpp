#include "kernel/micro_thread.h"

#include <utility>

#include "platform/system/debug_output.h"
#include "platform/system/fiber.h"

namespace {

// The innermost body running on this thread, null on the thread's own stack.
thread_local KLibMicroThread* t_running = nullptr;

}  // namespace

KLibMicroThread::KLibMicroThread(std::uint32_t stackSize) { Start(nullptr, stackSize); }

KLibMicroThread::~KLibMicroThread() {
    if (IsRunning()) {
        // The stack to be freed is one this thread is running on.
        platform::WriteDebugOutput("KLibMicroThread: destroyed while its body runs");
        std::terminate();
    }
    KillFromOutside();
}

void KLibMicroThread::Run() {}

HRESULT KLibMicroThread::Start(IKFunctionContainer* body, std::uint32_t stackSize) {
    Kill();
    m_stackSize = stackSize;
    m_body.Reset();
    if (body) m_body.ResetCom(body);
    return S_OK;
}

HRESULT KLibMicroThread::Start(std::uint32_t stackSize) { return Start(nullptr, stackSize); }

bool KLibMicroThread::IsRunningHere() const { return t_running == this; }

bool KLibMicroThread::Resume() {
    if (IsRunning()) {
        // Switching into a body that is itself on the chain of resumers
        // would lose its place.
        platform::WriteDebugOutput("KLibMicroThread::Resume: the body is already running");
        return true;
    }
    if (!m_fiber) {
        m_fiber = platform::Fiber::Create(m_stackSize, &KLibMicroThread::FiberProcedure, this);
        if (!m_fiber) {
            platform::WriteDebugOutput("KLibMicroThread::Resume: no stack could be made for the body");
            return false;
        }
    }
    if (!SwitchToBody()) return true;
    if (m_escaped) std::rethrow_exception(std::exchange(m_escaped, nullptr));
    return false;
}

bool KLibMicroThread::SwitchToBody() {
    m_outside = 0;
    m_resumedFrom = t_running;
    t_running = this;
    m_fiber->SwitchIn();
    t_running = m_resumedFrom;
    m_resumedFrom = nullptr;
    m_outside = 1;
    if (!m_fiber->HasEnded()) return false;
    m_fiber.reset();
    return true;
}

void KLibMicroThread::Yield() {
    if (!IsRunningHere()) {
        // Only the body's own stack can be handed back.
        platform::WriteDebugOutput("KLibMicroThread::Yield: not called from inside the body");
        return;
    }
    ThrowIfQuitRequested();
    m_outside = 1;
    m_fiber->SwitchOut();
    ThrowIfQuitRequested();
}

void KLibMicroThread::ThrowIfQuitRequested() {
    if (!m_quitRequested) return;
    m_quitRequested = 0;
    throw KLibMicroThreadQuitException();
}

void KLibMicroThread::Kill() {
    if (m_finished) return;
    if (IsRunningHere()) {
        throw KLibMicroThreadQuitException();
    }
    if (IsRunning()) {
        // The body is below us on this thread's chain (it resumed the body
        // we are in): it can only end once control is back on its stack.
        RequestQuit();
        return;
    }
    KillFromOutside();
}

void KLibMicroThread::RequestQuit() {
    if (!m_finished) m_quitRequested = 1;
}

void KLibMicroThread::KillFromOutside() {
    if (m_finished || IsRunning()) return;
    m_quitRequested = 1;
    const bool ended = SwitchToBody();
    m_quitRequested = 0;
    if (m_escaped) {
        platform::WriteDebugOutput("KLibMicroThread::Kill: an exception left the body while it was unwound");
        m_escaped = nullptr;
    }
    if (!ended) {
        // The body swallowed the quit and paused again: its stack is dropped
        // without further unwinding.
        platform::WriteDebugOutput("KLibMicroThread::Kill: the body did not end; its stack is dropped");
        m_fiber.reset();
        m_finished = 1;
    }
}

void KLibMicroThread::FiberProcedure(void* argument) { static_cast<KLibMicroThread*>(argument)->RunBody(); }

void KLibMicroThread::RunBody() {
    m_finished = 0;
    // The body's own reference: a start from inside the body must not free
    // the function under its feet.
    ref_ptr<IKFunctionContainer> body = m_body;
    try {
        if (body) {
            body->Invoke();
        } else {
            Run();
        }
    } catch (const KLibMicroThreadQuitException&) {
    } catch (...) {
        m_escaped = std::current_exception();
    }
    body.Reset();
    m_quitRequested = 0;
    m_finished = 1;
}
