// The error box: a formatted message to the player, after which the program
// goes on.
#pragma once

#include <string>

class ErrorReporter {
public:
    constexpr ErrorReporter(const char* caption, bool enabled = true) : m_enabled(enabled), m_caption(caption) {}

    // Formats the text and shows it in a box with an OK button and this
    // reporter's caption; returns when the box is closed. Nothing when the
    // reporter is off.
    void Show(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    const char* Caption() const { return m_caption; }

private:
    bool m_enabled;
    const char* m_caption;  // a literal: the reporter must be constant-initialised
};

// The process's reporter, caption "エラー". Usable from static initialisers.
extern constinit ErrorReporter g_errorReporter;
