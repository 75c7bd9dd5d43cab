// kac: the resource archive tool.
//   kac pack [-v 1.00|1.10|1.20] [-k ADDEND] [-m MODE] ARCHIVE FOLDER
//   kac list [-n NAMES] ARCHIVE
//   kac extract [-n NAMES] [-C DIR] ARCHIVE [MEMBER...]
//   kac --help
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/builtin_class_table.h"
#include "kernel/interface_mng.h"
#include "tools/kac/kac_commands.h"
#include "tools/kac/kac_support.h"

namespace {

bool AsksForHelp(const std::string& word) { return word == "--help" || word == "-h" || word == "help"; }

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        std::fputs(kac::kUsage, stderr);
        return 1;
    }
    if (AsksForHelp(args[0])) {
        std::fputs(kac::kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    try {
        // The engine's objects (buffers, caches) are made through it.
        InstallEngineBuiltinClasses();
        KLibInterfaceMng interfaceMng;
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args[0] == "pack") return kac::RunPack(rest);
        if (args[0] == "list") return kac::RunList(rest);
        if (args[0] == "extract") return kac::RunExtract(rest);
        kac::Report("unknown command " + args[0] + " (pack, list or extract; \"kac --help\" tells more)");
        return 1;
    } catch (const std::exception& error) {
        kac::Report(std::string("stopped: ") + error.what());
        return 1;
    }
}
