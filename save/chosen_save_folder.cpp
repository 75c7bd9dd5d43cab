/*
 * Reads the accepted folder out of the start-up tables as a copy.
 */
#include "save/chosen_save_folder.h"

#include "kernel/startup_tables.h"

std::string GetChosenSaveFolder() { return GetStartupTables().chosenSaveFolder; }
