// The archive tool's commands; each takes the arguments after its name and
// gives the exit status (0 success, 1 any failure).
#pragma once

#include <string>
#include <vector>

namespace kac {

// pack [-v 1.00|1.10|1.20] [-k ADDEND] [-m MODE] ARCHIVE FOLDER
int RunPack(const std::vector<std::string>& args);
// list [-n NAMES] ARCHIVE
int RunList(const std::vector<std::string>& args);
// extract [-n NAMES] [-C DIR] ARCHIVE [MEMBER...]
int RunExtract(const std::vector<std::string>& args);

}  // namespace kac
