// Archives the player's configuration adds ("archive/add"): each joins the
// virtual folder its member "alias" names.
#pragma once

#include <string>

// The alias text of an added archive (a path the configuration names,
// absolute or not); empty when its "alias" member does not open, is longer
// than a folder name may be (255 bytes), holds a NUL byte, climbs out with
// "..", or is not one folder name to the virtual file system (it holds a
// separator or a "|", or ends in half a double-byte character).
std::string ReadArchiveAlias(const std::string& archive);
