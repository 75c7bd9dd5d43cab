// The pictures a font description registers for single characters.
#pragma once

#include <string>

#include "image/bg.h"
#include "kernel/ref_ptr.h"

// The picture at the game path through the picture manager (cache flags 5);
// empty when it cannot be loaded.
ref_ptr<IKBg> LoadFontPicture(const std::string& path);
