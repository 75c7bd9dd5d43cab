// Loadable modules. Only files inside the program's own folder, given by
// absolute path, are ever loaded: a module cannot be planted elsewhere.
#pragma once

#include <string>
#include <vector>

namespace platform {

using ModuleHandle = void*;

// Loads a shared object by absolute CP932 path. Null when the path is
// relative, lies outside ExecutableFolder(), or cannot be loaded. Loading the
// same file twice gives the same handle (each load is counted).
ModuleHandle LoadModule(const std::string& path);
void* FindModuleSymbol(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

// Files matching a wildcard pattern ("*" and "?" in the last component),
// as CP932 paths: the pattern's folder followed by the found name, sorted.
std::vector<std::string> FindFiles(const std::string& pattern);

}  // namespace platform
