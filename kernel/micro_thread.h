// Micro-threads: coroutines that run a body on a stack of their own, on the
// thread that resumes them. The body hands control back with Yield and goes
// on from there at the next Resume; a kill unwinds it with an exception, so
// its local objects are destroyed the normal way.
//
// A job may own one (KLibJob::CreateThread): its per-frame step resumes the
// body once a frame.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "kernel/callback.h"
#include "kernel/exception.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

namespace platform {
class Fiber;
}

// A function to run, as a counted object.
struct IKFunctionContainer : IUnknown {
    virtual void Invoke() = 0;
};

// Runs a member function of an object; the object is borrowed.
class KLibFunctionContainer_v0 final : public KLibCounted<IKFunctionContainer> {
public:
    template <class C>
    KLibFunctionContainer_v0(C* object, void (C::*method)()) {
        m_callback.ResetCom(new KLibClassCallBackProc_mv0<C>(object, method));
    }

    void Invoke() override { m_callback->Invoke(); }

private:
    ref_ptr<IKCallbackProc_v0> m_callback;
};

class KLibMicroThread : public KLibObject {
public:
    // Unwinds a body that is being killed. Only the bottom of the body's own
    // stack catches it.
    class KLibMicroThreadQuitException : public KLibException {
    public:
        KLibMicroThreadQuitException() : KLibException(0) {}
    };

    // The stack size goes to every body started later (0: the default).
    explicit KLibMicroThread(std::uint32_t stackSize);
    // Kills a running body first. Never call it from inside the body.
    ~KLibMicroThread() override;
    KLibMicroThread(const KLibMicroThread&) = delete;
    KLibMicroThread& operator=(const KLibMicroThread&) = delete;

    // The body used when no function container is set; empty here.
    virtual void Run();

    // Kills a running body, then sets the body (null: Run) and the stack size
    // for the next start. Nothing runs yet.
    HRESULT Start(IKFunctionContainer* body, std::uint32_t stackSize);
    HRESULT Start(std::uint32_t stackSize);

    // Runs the body until it yields or ends: true while it is suspended,
    // false once it has ended (a later Resume starts it again from its
    // beginning). An exception that escaped the body ends it and is thrown
    // on from here. When no stack can be made, nothing runs and the answer
    // is false.
    bool Resume();
    // From inside the body: hands control back to the resumer. Throws the
    // quit exception when a kill is pending, before and after the pause.
    void Yield();
    // Ends a running body. From inside the body, it unwinds at once; from
    // outside, the suspended body is resumed so that its Yield throws.
    void Kill();

    bool IsFinished() const { return m_finished != 0; }
    // True while control is outside the body.
    bool IsOutside() const { return m_outside != 0; }
    // True while a stack of the body exists (from the first Resume to the end).
    bool HasFiber() const { return m_fiber != nullptr; }
    // True when the body is the innermost one running on the calling thread.
    bool IsRunningHere() const;
    // True when the body has started and not yet handed control back: it is
    // on the calling thread's chain of resumed bodies.
    bool IsRunning() const { return m_finished == 0 && m_outside == 0; }
    // Asks a running body to end at its next Yield.
    void RequestQuit();

private:
    static void FiberProcedure(void* argument);
    void RunBody();
    // Switches into the body and back; true when the body has ended.
    bool SwitchToBody();
    void ThrowIfQuitRequested();
    void KillFromOutside();

    ref_ptr<IKFunctionContainer> m_body;
    std::uint32_t m_stackSize = 0;
    std::uint8_t m_outside = 0;
    std::uint8_t m_finished = 1;
    std::uint8_t m_quitRequested = 0;
    std::unique_ptr<platform::Fiber> m_fiber;
    // An exception that left the body, waiting to be thrown by Resume.
    std::exception_ptr m_escaped;
    // The body running on this thread before this one was resumed.
    KLibMicroThread* m_resumedFrom = nullptr;
};
