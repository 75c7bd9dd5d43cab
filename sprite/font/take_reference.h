// Holding what an out-parameter call handed out.
#pragma once

#include "kernel/ref_ptr.h"

// Holds the object without adding to the reference the call gave the caller.
template <class T>
ref_ptr<T> TakeReference(T* object) {
    ref_ptr<T> held;
    held.ResetCom(object);
    if (object) object->Release();
    return held;
}
