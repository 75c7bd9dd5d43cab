// The path rules of the virtual file system. Paths are Shift-JIS byte
// strings whose separators are "/" or "\" (a "\" that is the trail byte of a
// double-byte character is no separator).
#pragma once

#include <string>
#include <string_view>

// In place: each run of separators becomes one "/", except that two
// separators at the very start become "//"; letter case and trailing
// separators stay. An empty path stays empty.
void NormalizeVirtualPath(std::string& path);
// Appends "/", then normalises.
void NormalizeFolderPath(std::string& path);

// Moves the first component of `remainder`, with the "/" that ends it, into
// `component`; a path starting with two separators keeps "//" at the head of
// its first component. False (both empty) when nothing is left.
bool SplitFirstPathComponent(std::string& remainder, std::string& component);

// The path a resolution works on: only what follows the last "|" (outside
// double-byte characters), normalised.
std::string WorkingVirtualPath(std::string_view path);

// A path taken from game data may not leave the mounted folders or the
// working folder: false when its working path starts with a separator or has
// a ".." component.
bool IsContainedVirtualPath(std::string_view path);
