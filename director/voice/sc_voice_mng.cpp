/*
 * Loads, starts, stops and weighs the volume of streamed voices that are grouped by channel. Play
 * opens the streams and puts them in m_voices, Start sets them going, and Stop takes them out
 * again, moving those still fading to m_fading. A voice that has played to its end stays in
 * m_voices until its channel is stopped or loaded anew. Ended fades are let go only when Stop or
 * IsPlaying is called. Volumes are computed from the configuration at Play and SetChannelVolume,
 * so a changed setting reaches a loaded voice only through the latter.
 */
#include "director/voice/sc_voice_mng.h"

#include <algorithm>
#include <cmath>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/sound.h"
#include "kernel/if_singleton.h"
#include "kernel/string_util.h"
#include "platform/text/cp932.h"
#include "scenario/sc_player.h"

namespace {

constexpr const char* kVoiceFolder = "voice/";
// Read for a speaker without an integer entry of their own under "sound/name/".
constexpr const char* kOtherSpeakerVolume = "sound/name/その他";

std::int32_t ReadLong(IKCDBNode* node, const char* path) {
    if (!node) return 0;
    IKCDBDataLong* value = node->GetOrCreateLong(path);
    return value ? value->Get() : 0;
}

// The byte offset of the last path separator ("/" or a "\" that ends no
// double-byte character); npos without one.
std::size_t LastSeparator(const std::string& path) {
    std::size_t last = std::string::npos;
    for (std::size_t pos = 0; pos < path.size();) {
        // Steps by whole characters because the second byte of a CP932 character can be 0x5C, the
        // code of the backslash.
        const std::size_t length = platform::CharacterLength(path, pos);
        if (length == 1 && (path[pos] == '/' || path[pos] == '\\')) last = pos;
        pos += length;
    }
    return last;
}

}  // namespace

KLibScVoiceMng::KLibScVoiceMng(IKScPlayer* player, IKPcmDevice* device) : m_player(player), m_device(device) {}

KLibScVoiceMng::~KLibScVoiceMng() {
    // A fade of 0 adds nothing to m_fading, so the clear below drops only fades begun by earlier
    // stops.
    Stop(kAllChannels, 0);
    m_fading.clear();
}

IKPcmDevice* KLibScVoiceMng::Device() const {
    return m_device ? m_device : KLibIfSingleton<IKPcmDevice>::Get(IID_IKPcmDevice);
}

bool KLibScVoiceMng::IsNameModEnabled() const {
    return m_player && ReadLong(m_player->GetLocalNode(), "namemod/enable") != 0;
}

std::string KLibScVoiceMng::ModifiedVoiceName(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return path;
    const std::size_t separator = LastSeparator(path);
    std::string name = path;
    // A dot in a folder name is no extension: "voice/a01.ogg" gives "voice/a01#", but
    // "voice.d/a01" gives "voice.d/a01#".
    if (separator == std::string::npos || separator < dot) name.resize(dot);
    return name + "#";
}

ref_ptr<IKPcmStream> KLibScVoiceMng::OpenVoice(const std::string& path) {
    IKPcmDevice* device = Device();
    IKPcmStream* created = nullptr;
    if (!device || FAILED(device->CreatePcmStream(&created)) || !created) return {};
    ref_ptr<IKPcmStream> stream;
    stream.ResetCom(created);
    // The reference from creation is given back once the ref_ptr holds its own, so the stream ends
    // with its last ref_ptr.
    created->Release();
    if (IsNameModEnabled() && SUCCEEDED(stream->Open(ModifiedVoiceName(path).c_str(), nullptr))) return stream;
    if (SUCCEEDED(stream->Open(path.c_str(), nullptr))) return stream;
    return {};
}

void KLibScVoiceMng::Play(const char* files, const char* speakers, std::int32_t volume, std::int32_t channel) {
    // On channel -1 this drops the voices of every channel, since Stop takes -1 as the wildcard.
    Stop(channel, 0);
    const std::vector<std::string> speakerList = SplitString(speakers, "＠", true);
    const std::vector<std::string> fileList = SplitString(files, "＠", false);
    for (std::size_t index = 0; index < fileList.size(); ++index) {
        const std::string speaker = index < speakerList.size() ? speakerList[index] : std::string();
        ref_ptr<IKPcmStream> stream = OpenVoice(kVoiceFolder + fileList[index]);
        // The index still advances past a file that fails to open, so later files keep their own
        // speakers.
        if (!stream.IsValid()) continue;
        stream->SetVolume(ComputeVolume(volume, speaker));
        m_voices.push_back(Voice{stream, speaker, volume, channel});
    }
}

void KLibScVoiceMng::Start(std::int32_t channel) {
    // Only the value 1 mutes. It is read once per call, so a later change leaves running voices
    // alone until the next Start.
    const bool muted = m_player && ReadLong(m_player->GetSystemRoot(), "sound/mute/voice") == 1;
    for (Voice& voice : m_voices) {
        if (!Matches(voice, channel)) continue;
        if (muted)
            voice.stream->Stop();
        else
            voice.stream->Play(false);
    }
}

void KLibScVoiceMng::Stop(std::int32_t channel, std::uint32_t fadeMs) {
    ReleaseEndedFades();
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        if (!Matches(*it, channel)) {
            ++it;
            continue;
        }
        // The fade time has to be set before Stop, which then lets the stream play on while it
        // fades; IsPlaying below tells whether it does.
        it->stream->SetFadeOut(fadeMs);
        it->stream->Stop();
        // The last reference to a stream ends it at once: a fade asked for
        // would be cut short.
        if (fadeMs > 0 && it->stream->IsPlaying()) m_fading.push_back(it->stream);
        it = m_voices.erase(it);
    }
}

void KLibScVoiceMng::ReleaseEndedFades() {
    std::erase_if(m_fading, [](const ref_ptr<IKPcmStream>& stream) { return !stream->IsPlaying(); });
}

// A voice that is fading out after Stop has left m_voices and no longer counts as playing.
bool KLibScVoiceMng::IsPlaying(std::int32_t channel) {
    ReleaseEndedFades();
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [&](const Voice& voice) { return Matches(voice, channel) && voice.stream->IsPlaying(); });
}

void KLibScVoiceMng::SetChannelVolume(std::int32_t channel, std::int32_t volume) {
    for (Voice& voice : m_voices) {
        // Compares directly instead of through Matches, so -1 changes only voices loaded on -1.
        if (voice.channel != channel) continue;
        voice.volume = volume;
        voice.stream->SetVolume(ComputeVolume(volume, voice.speaker));
    }
}

std::uint32_t KLibScVoiceMng::GetMaxLength(std::int32_t channel) {
    std::uint32_t longest = 0;
    for (Voice& voice : m_voices)
        if (Matches(voice, channel)) longest = std::max(longest, voice.stream->GetLength());
    return longest;
}

std::int32_t KLibScVoiceMng::UpdateChannel(std::int32_t channel, std::int32_t) {
    const bool any = std::any_of(m_voices.begin(), m_voices.end(),
                                 [&](const Voice& voice) { return voice.channel == channel; });
    return any ? 0 : 1;
}

std::int32_t KLibScVoiceMng::LevelAttenuation(std::int32_t level) {
    if (level >= 10) return 0;
    if (level < 0) return -10000;
    // Level 1 gives 2500 * 3 = 7500 and so -2500; level 5 gives 9247 and so -753. The lower bound
    // of 1 keeps the logarithm defined at level 0, which ends at -10000.
    const double scaled = std::floor(2500.0 * std::log10(std::max(1.0, 1000.0 * level)));
    return std::clamp(-10000 + static_cast<std::int32_t>(scaled), -10000, 0);
}

// Both settings count down from 0, the full volume, to -10. They are shifted to 0 .. 10 and
// multiplied: general -5 and own -2 give 5 * 8 / 10 = 4, so level 4 and an attenuation of -995
// before the caller's volume is combined in. Without a player or configuration both read as 0,
// which is level 10 and no attenuation.
std::int32_t KLibScVoiceMng::ComputeVolume(std::int32_t volume, const std::string& speaker) {
    IKCDBNode* config = m_player ? m_player->GetConfigNode() : nullptr;
    const std::int32_t general = ReadLong(config, "sound/voice");
    std::int32_t own = 0;
    IKCDBData* data = config ? config->GetData(FormatString("sound/name/%s", speaker.c_str()).c_str()) : nullptr;
    if (data && data->GetType() == CDB_TYPE_LONG)
        own = static_cast<IKCDBDataLong*>(data)->Get();
    else
        own = ReadLong(config, kOtherSpeakerVolume);
    const double combined =
        std::clamp((static_cast<double>(general) + 10.0) * (static_cast<double>(own) + 10.0) / 10.0 - 10.0, -10.0, 0.0);
    // The cast cuts fractions off: -5 and -5 give 2.5, which becomes level 2.
    const auto level = static_cast<std::int32_t>(combined + 10.0);
    return KLibCombineVolume(volume, LevelAttenuation(level));
}
