// A platform object handle with a release function: what the engine hands
// over where Windows hands a GDI object, to be freed by its new owner.
#pragma once

#include <functional>

namespace platform {

using HGDIOBJ = struct GdiObject*;

// An object whose release runs once, at DeleteObject.
HGDIOBJ CreateGdiObject(std::function<void()> release);
// Runs the release; false for null or an object that does not exist.
bool DeleteObject(HGDIOBJ object);

}  // namespace platform
