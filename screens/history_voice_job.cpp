/*
 * Plays a page's voice as a chain of steps through the director's voice manager. SetVoices cuts
 * off what sounds and fills the queue; Exec then starts one step whenever the manager is silent,
 * and detaches the job after the last. Every call to the manager goes through GetVoiceOutput, so
 * cutting the director link turns them all off together.
 */
#include "screens/history_voice_job.h"

#include "director/engine/sc_director.h"
#include "director/voice/sc_voice_mng.h"

namespace {
constexpr std::int32_t kEveryChannel = -1;
}

std::vector<std::string> SplitHistoryList(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (;;) {
        // "a||b" gives "a", "" and "b", and an empty text gives one empty field. The separator
        // must not be empty, or begin would never advance.
        const std::string::size_type end = text.find(separator, begin);
        if (end == std::string::npos) break;
        parts.push_back(text.substr(begin, end - begin));
        begin = end + separator.size();
    }
    parts.push_back(text.substr(begin));
    return parts;
}

void HistoryVoiceJob::ManagerOutput::Play(const char* files, const char* speakers, std::int32_t volume,
                                          std::int32_t channel) {
    manager->Play(files, speakers, volume, channel);
}
void HistoryVoiceJob::ManagerOutput::Start(std::int32_t channel) { manager->Start(channel); }
void HistoryVoiceJob::ManagerOutput::Stop(std::int32_t channel, std::uint32_t fadeMs) {
    manager->Stop(channel, fadeMs);
}
bool HistoryVoiceJob::ManagerOutput::IsPlaying(std::int32_t channel) { return manager->IsPlaying(channel); }

HistoryVoiceJob::HistoryVoiceJob(KLibScDirector* director) : m_director(director) {}

HistoryVoiceJob::~HistoryVoiceJob() {
    // During destruction the virtual GetVoiceOutput resolves to this class's version, not to an
    // override.
    Stop();
    m_steps.clear();
}

HistoryVoiceOutput* HistoryVoiceJob::GetVoiceOutput() {
    if (!m_director) return nullptr;
    // Fetched anew at each call, so a manager the director has replaced or dropped is not used
    // from an old pointer.
    m_managerOutput.manager = m_director->GetVoiceMng();
    return m_managerOutput.manager ? &m_managerOutput : nullptr;
}

void HistoryVoiceJob::ClearDirector() { m_director = nullptr; }

void HistoryVoiceJob::Stop() {
    if (HistoryVoiceOutput* voices = GetVoiceOutput()) voices->Stop(kEveryChannel, 0);
}

void HistoryVoiceJob::SetVoices(const std::string& files, const std::string& speakers, std::int32_t volume) {
    m_steps.clear();
    Stop();
    const std::vector<std::string> fileSteps = SplitHistoryList(files, "|");
    const std::vector<std::string> speakerSteps = SplitHistoryList(speakers, "|");
    for (std::size_t k = 0; k < fileSteps.size(); ++k) {
        // With 3 voice steps and 2 speaker steps, voice step 2 takes speaker step 1. The split
        // returns at least one element, so back() is valid.
        const std::string& speaker = k < speakerSteps.size() ? speakerSteps[k] : speakerSteps.back();
        m_steps.push_back(Step{fileSteps[k], speaker, volume});
    }
}

void HistoryVoiceJob::Exec() {
    HistoryVoiceOutput* voices = GetVoiceOutput();
    if (!m_steps.empty()) {
        if (voices && !voices->IsPlaying(kEveryChannel)) {
            const Step step = m_steps.front();
            voices->Play(step.files.c_str(), step.speakers.c_str(), step.volume, kEveryChannel);
            voices->Start(kEveryChannel);
            m_steps.pop_front();
        }
        // Handing over the last step falls through to the check below, so a step that starts no
        // sound does not hold the job in the tree.
        if (!m_steps.empty()) return;
    }
    // Nothing left to hand over: leave once nothing sounds (or nothing can).
    if (HasParent() && !(voices && voices->IsPlaying(kEveryChannel))) Detach();
}
