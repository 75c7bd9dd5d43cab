#include "sprite/font/font_picture_loader.h"

ref_ptr<IKBg> LoadFontPicture(const std::string&) { return {}; }
