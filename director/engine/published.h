// A published service looked up at every call: the director lives through
// several application runs in tests, and a service published after a first
// lookup must still be found.
#pragma once

#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"

template <class I>
ref_ptr<I> PublishedService(const IID& iid) {
    ref_ptr<I> service;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->QueryInstance(iid, service.GetOutAddress())) || !service.IsValid()) service.Reset();
    return service;
}
