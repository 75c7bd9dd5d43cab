// What both kinds of sound do before they decode: find the file by name
// (the name as given, then its .wav / .ogg twin) and choose the decoder by
// the first bytes of the data.
#pragma once

#include <string>
#include <vector>

#include "device/pcm_decoder.h"
#include "kernel/ref_ptr.h"

struct IKStream;

// The names tried after the name as given, in order. The extension is the
// text after the last "." that no "\" or "/" follows; "wav" (any case)
// gives base + ".ogg", "ogg" base + ".wav", anything else (also none) base
// + ".wav", then base + ".ogg".
std::vector<std::string> SoundFileFallbacks(const std::string& name);

// The stream of the first name that opens through the virtual file system;
// empty when none does (or the name is null).
ref_ptr<IKStream> OpenSoundFile(const char* name);

// A new decoder for the source: Ogg Vorbis when it begins with "OggS", the
// WAV decoder otherwise. The source's position is left where it was. Empty
// when the decoder cannot be made.
ref_ptr<IKPcmDecoder> MakeDecoderFor(IKStream& source);
