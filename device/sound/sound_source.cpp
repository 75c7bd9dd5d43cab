/*
 * Turns a sound's name into an open stream, and that stream into a decoder that suits its bytes.
 * The twin names are built only once the name as given fails to open. The extension serves just to
 * choose those names: a file named .wav that holds Ogg data still gets the Ogg decoder.
 */
#include "device/sound/sound_source.h"

#include <cstring>

#include "data/stream.h"
#include "data/stream_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

namespace {

bool EqualsIgnoringAsciiCase(const std::string& text, const char* lower) {
    if (text.size() != std::strlen(lower)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> SoundFileFallbacks(const std::string& name) {
    std::string base = name;
    std::string extension;
    const std::size_t dot = name.rfind('.');
    // A dot inside a folder name starts no extension: "se.v2/hit" stays whole as the base and
    // gives "se.v2/hit.wav", then "se.v2/hit.ogg".
    if (dot != std::string::npos && name.find_first_of("\\/", dot) == std::string::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    if (EqualsIgnoringAsciiCase(extension, "wav")) return {base + ".ogg"};
    if (EqualsIgnoringAsciiCase(extension, "ogg")) return {base + ".wav"};
    return {base + ".wav", base + ".ogg"};
}

ref_ptr<IKStream> OpenSoundFile(const char* name) {
    if (!name) return {};
    ref_ptr<IKStream> stream = OpenStreamByPath(name);
    if (stream.IsValid()) return stream;
    for (const std::string& fallback : SoundFileFallbacks(name)) {
        stream = OpenStreamByPath(fallback.c_str());
        if (stream.IsValid()) return stream;
    }
    return {};
}

ref_ptr<IKPcmDecoder> MakeDecoderFor(IKStream& source) {
    const std::uint32_t position = source.Tell();
    // Zeroed because Read may deliver fewer than four bytes; the compare then meets zeros and the
    // WAV class is chosen.
    char head[5] = {};
    source.Read(head, 4);
    source.Seek(position);
    const CLSID& decoderClass =
        std::memcmp(head, "OggS", 4) == 0 ? CLSID_KLibPcmDecorderOgg : CLSID_KLibPcmDecorder;
    ref_ptr<IKPcmDecoder> decoder;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(decoderClass, decoder.GetOutAddress()))) decoder.Reset();
    return decoder;
}
