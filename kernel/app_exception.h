// The quit request travelling up: thrown by the frame step once the quit was
// requested, it unwinds every nested wait up to IKApp::Run.
#pragma once

#include "kernel/exception.h"

class KLibAppQuitException : public KLibException {
public:
    KLibAppQuitException() : KLibException(0) {}
};
