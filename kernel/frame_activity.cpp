/*
 * Merges notes into one shared record until Take copies it and resets it; due times of 40 and 16
 * ms leave 16.
 */
#include "kernel/frame_activity.h"

#include <algorithm>

namespace frame_activity {
namespace {

Noted g_noted;

}  // namespace

void NoteDrawn(bool changed) {
    g_noted.drawn = true;
    g_noted.changed = g_noted.changed || changed;
}

void NoteBusy() { g_noted.busy = true; }

void NoteDueIn(std::uint32_t milliseconds) { g_noted.dueInMs = std::min(g_noted.dueInMs, milliseconds); }

Noted Take() {
    const Noted noted = g_noted;
    g_noted = Noted{};
    return noted;
}

}  // namespace frame_activity
