// The history (backlog) screen over the running page: the page cross-fades
// into the screen's background with the screen job (history_screen_job.h) in
// front; while "control/screen_replay" is "enable" the scene of the record
// looked at is rebuilt behind it in a stand manager of its own. The screen
// runs one pass per frame until the job reports "cancel", a queued request
// waits, or a confirmed "load"; then the page being presented comes back
// with its windows and stands.
//
// The outcome goes to the list node's "result": "code" "load" with "pageno"
// the record index, or "code" "none".
#pragma once

#include <cstdint>

#include "kernel/job.h"
#include "kernel/ref_ptr.h"
#include "platform/system/wintypes.h"

struct IKCDBNode;
class KLibScDirector;

// Root-job keys of the screen's parts.
inline constexpr std::int32_t kHistoryBackgroundKey = 890;
inline constexpr std::int32_t kHistoryClosingJobKey = 900;
inline constexpr std::int32_t kHistoryJobKey = 10001;
inline constexpr std::int32_t kHistoryQuestionKey = 100000;

// The screen's transition time for "view/screen_effect": "none" 0, "high"
// 40, anything else (null too) 200 ms.
std::uint32_t HistoryTransitionMs(const char* screenEffect);

// Runs the screen for the director's player on the history list node; the
// screen's job is kept in `screenJob` while it runs. Always 0.
HRESULT ShowHistoryScreen(KLibScDirector* director, IKCDBNode* list, ref_ptr<KLibJob>& screenJob);
