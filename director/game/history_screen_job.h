// The history screen's job as the game's director keeps it while the screen
// exists. The screen itself belongs to the extra screens, which derive from
// this job; the director only holds it and takes it out of the tree when it
// goes.
#pragma once

#include "kernel/job.h"

class HistoyScreenJob : public KLibJob {};
