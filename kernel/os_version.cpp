/*
 * Copies one process-wide answer, guarded by a mutex, into each new OSVersionInfo.
 */
#include "kernel/os_version.h"

#include <mutex>

namespace {

constexpr OSVersionInfo::Answer kWindows7 = {1, 61};

std::mutex g_answerMutex;
std::optional<OSVersionInfo::Answer> g_testAnswer;

OSVersionInfo::Answer CurrentAnswer() {
    std::lock_guard<std::mutex> lock(g_answerMutex);
    // Without a test answer, 61 passes the checks against 60 and 61 but fails the one against 62.
    return g_testAnswer.value_or(kWindows7);
}

}  // namespace

OSVersionInfo::OSVersionInfo() {
    const Answer answer = CurrentAnswer();
    m_nt = answer.nt;
    m_versionCode = answer.versionCode;
}

void OSVersionInfo::SetAnswerForTesting(std::optional<Answer> answer) {
    std::lock_guard<std::mutex> lock(g_answerMutex);
    g_testAnswer = answer;
}
