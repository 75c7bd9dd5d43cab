// Which temporaries of the atomic file writer a clean-up may remove. A
// temporary is named "<file>.<process id>-<n>.tmp$" by the process writing
// it (older versions wrote "<file>.tmp$"); a writer that was killed leaves it
// behind. A live writer's temporary must never go: its commit would fail.
#pragma once

#include <cstdint>
#include <string_view>

// True for a temporary whose writing process is gone (the id in its name
// names no running process), one last written more than a day ago (the id
// may have been given to another process since), and one of the old names
// without an id that was last written before this program started. False
// for every other name.
bool IsAbandonedTemporary(std::string_view fileName, std::uint64_t lastWriteTime);

// The process id in a temporary's name; 0 for a name without one.
unsigned TemporaryOwner(std::string_view fileName);
