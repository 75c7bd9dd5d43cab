// Program entry of the game executable.
#include <cstdio>

#include "kernel/interface_mng.h"
#include "kernel/startup_tables.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    // The start-up set was built before this entry ran; naming it here keeps it in the program.
    GetStartupTables();
    platform::SaveArguments(argc, argv);
    KLibInterfaceMng interfaceMng;
    if (!GetInterfaceMng()) {
        std::fputs("brightkettle: the interface manager could not be created\n", stderr);
        return 1;
    }
    std::fputs("brightkettle: engine kernel started and stopped; the game window is not built yet\n", stderr);
    return 0;
}
