// A parsed command line of a script row's sequence cell: the command word
// with its "$" and the arguments in order. The row reader stores it in the
// page as "sequence/command" and "sequence/param"; the menu and jump-table
// collection makes one per row it reads.
#pragma once

#include <string>
#include <vector>

struct NamedArgs {
    std::string name;
    std::vector<std::string> args;
};
