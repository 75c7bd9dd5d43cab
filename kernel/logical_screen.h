// The logical screen size: the size of the composed frame the game draws, as
// the current application describes it.
#pragma once

#include "kernel/rect.h"

// The current application's logical size; without a current application the
// size a test set, else 0 x 0.
KLibSize GetLogicalScreenSize();

// The size reported while no application is current (tests of code that
// needs the size without running an application).
void SetLogicalScreenSizeForTesting(const KLibSize& size);
