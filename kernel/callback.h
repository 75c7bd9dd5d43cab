// Counted callbacks: an interface per result and argument list, with one
// implementation that binds a member function to an object and one that wraps
// a free function. The engine names them by result and arity: v for no
// result, r for a result, then the argument count (IKCallbackProc_r3 ...).
#pragma once

#include <utility>

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

template <class R, class... Args>
struct IKCallbackProc : IUnknown {
    virtual R Invoke(Args... args) = 0;
};

using IKCallbackProc_v0 = IKCallbackProc<void>;
template <class A1>
using IKCallbackProc_v1 = IKCallbackProc<void, A1>;
template <class A1, class A2>
using IKCallbackProc_v2 = IKCallbackProc<void, A1, A2>;
template <class R>
using IKCallbackProc_r0 = IKCallbackProc<R>;
template <class R, class A1, class A2>
using IKCallbackProc_r2 = IKCallbackProc<R, A1, A2>;
template <class R, class A1, class A2, class A3>
using IKCallbackProc_r3 = IKCallbackProc<R, A1, A2, A3>;
template <class R, class A1, class A2, class A3, class A4, class A5>
using IKCallbackProc_r5 = IKCallbackProc<R, A1, A2, A3, A4, A5>;

// Calls a member function on an object; the object is borrowed.
template <class C, class R, class... Args>
class KLibClassCallBackProc_m final : public KLibCounted<IKCallbackProc<R, Args...>> {
public:
    using Method = R (C::*)(Args...);
    KLibClassCallBackProc_m(C* object, Method method) : m_object(object), m_method(method) {}
    R Invoke(Args... args) override { return (m_object->*m_method)(std::forward<Args>(args)...); }

private:
    C* m_object;
    Method m_method;
};

// Calls a free function.
template <class R, class... Args>
class KLibClassCallBackProc_g final : public KLibCounted<IKCallbackProc<R, Args...>> {
public:
    using Function = R (*)(Args...);
    explicit KLibClassCallBackProc_g(Function function) : m_function(function) {}
    R Invoke(Args... args) override { return m_function(std::forward<Args>(args)...); }

private:
    Function m_function;
};

template <class C>
using KLibClassCallBackProc_mv0 = KLibClassCallBackProc_m<C, void>;
template <class C, class A1>
using KLibClassCallBackProc_mv1 = KLibClassCallBackProc_m<C, void, A1>;
template <class C, class A1, class A2>
using KLibClassCallBackProc_mv2 = KLibClassCallBackProc_m<C, void, A1, A2>;
template <class C, class R>
using KLibClassCallBackProc_mr0 = KLibClassCallBackProc_m<C, R>;
template <class C, class R, class A1, class A2, class A3>
using KLibClassCallBackProc_mr3 = KLibClassCallBackProc_m<C, R, A1, A2, A3>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5>
using KLibClassCallBackProc_mr5 = KLibClassCallBackProc_m<C, R, A1, A2, A3, A4, A5>;
template <class R, class A1, class A2, class A3>
using KLibClassCallBackProc_gr3 = KLibClassCallBackProc_g<R, A1, A2, A3>;

// A callback bound to object->method, held by a fresh ref_ptr.
template <class C, class R, class... Args>
ref_ptr<IKCallbackProc<R, Args...>> MakeCallback(C* object, R (C::*method)(Args...)) {
    ref_ptr<IKCallbackProc<R, Args...>> p;
    p.ResetCom(new KLibClassCallBackProc_m<C, R, Args...>(object, method));
    return p;
}

// A callback that calls a free function, held by a fresh ref_ptr.
template <class R, class... Args>
ref_ptr<IKCallbackProc<R, Args...>> MakeCallback(R (*function)(Args...)) {
    ref_ptr<IKCallbackProc<R, Args...>> p;
    p.ResetCom(new KLibClassCallBackProc_g<R, Args...>(function));
    return p;
}
