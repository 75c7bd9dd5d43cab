// The engine's built-in classes, in registration order: the table the kernel
// walks whenever an interface manager is set up. It names classes of every
// library, so it lives at the top, where all of them are visible.
#pragma once

struct BuiltinClassTable;

// The whole engine's table.
const BuiltinClassTable& EngineBuiltinClassTable();

// Installs the whole engine's table; call before the first interface manager
// is made.
void InstallEngineBuiltinClasses();
