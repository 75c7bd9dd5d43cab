// Save files are named by full paths from outside the virtual file system
// (the save folders, a start option, a forwarded command), which that system
// refuses; they are opened here as plain files for reading. Every save
// reader takes its stream from this one place.
#pragma once

#include "data/stream.h"
#include "kernel/ref_ptr.h"

// The file opened for reading; empty for a null or empty path and for a
// file that does not open. A save is a regular file: anything else (a
// folder, a FIFO, a device) is not opened, and the open never waits on it.
ref_ptr<IKStream> OpenSaveFileStream(const char* path);

// A save path that came from outside the game (a command line, another
// process, the jump list, a script's request): opened only when, made
// canonical, it names a "*.sav" file directly inside one of the three save
// folders of the current save root and is at most 2048 bytes long; that
// canonical path is what opens, and only as the regular file that lies there
// (nothing else there is opened at all); empty otherwise, as for a file that
// does not open.
ref_ptr<IKStream> OpenOutsideSaveFileStream(const char* path);
