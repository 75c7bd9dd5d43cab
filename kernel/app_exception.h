// The exceptions that end an application's run.
#pragma once

#include <string>
#include <utility>

#include "kernel/exception.h"

// The quit request travelling up: thrown by the frame step once the quit was
// requested, it unwinds every nested wait up to IKApp::Run.
class KLibAppQuitException : public KLibException {
public:
    KLibAppQuitException() : KLibException(0) {}
};

// A start the application cannot go on from (a file it cannot run without):
// thrown from Main before the game shows anything, it ends the run; the
// program's entry shows the description in one error box and ends with a
// failure status.
class KLibAppStartFailure : public KLibException {
public:
    explicit KLibAppStartFailure(std::string description)
        : KLibException(1), m_description(std::move(description)) {}
    const char* GetDescription() const override { return m_description.c_str(); }

private:
    std::string m_description;
};
