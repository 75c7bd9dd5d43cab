// A page names a standing picture by character, cloth and face number; the
// project's stand definitions ("stand/<name>" with "stx", "default_cloth"
// and "face_map/<cloth>/<face>") turn that into a standing-picture sprite.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"

class KLibSprite;
struct IKCDBNode;

// Fills out with a new standing-picture sprite composed for the character's
// cloth ("default": the definition's "default_cloth") and the face index the
// face map gives, tinted by tint (0: none), and returns it. Without a
// definition or its "stx" text: an empty sprite. A stand file ("pic/" + the
// "stx" text) that does not open: the error box, and out empty. No face-map
// entry: the file attached, nothing composed.
ref_ptr<KLibSprite>& LoadStandDefs(ref_ptr<KLibSprite>& out, IKCDBNode* scenarioNode, const char* name,
                                   const char* cloth, std::int32_t face, std::uint32_t tint);
