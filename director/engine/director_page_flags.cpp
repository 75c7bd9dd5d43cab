// The page flags, the effective skip level and script reports.
#include <cstdarg>

#include "device/input.h"
#include "director/engine/published.h"
#include "director/engine/sc_director.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "platform/window/window_messages.h"

namespace {

// Turns a page's skip settings and the player's state into m_pageFlags, which GetSkipLevel and the
// page wait read afterwards. ReadPageFlags gathers everything in a local value and stores it at
// the end, so it has to run for a page before that page's skip level means anything. Report stands
// apart and hands formatted messages to the player.
constexpr std::uint32_t kActionHeld = 0x100;
constexpr std::int32_t kShiftSkipCap = 5;
constexpr std::int32_t kUnreadSkipCap = 2;

// Shift held while no sprite holds the input focus.
bool IsShiftSkipping() {
    ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (root && root->GetFocus()) return false;
    ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    return input && (input->GetAction(platform::VK_SHIFT) & kActionHeld) != 0;
}

bool IsStringValue(IKCDBNode* node, const char* path) {
    IKCDBData* data = node ? node->GetData(path) : nullptr;
    return data && data->GetType() == CDB_TYPE_STRING;
}

}  // namespace

void KLibScDirector::ReadPageFlags(IKCDBNode* page) {
    PageFlags flags;
    IKScPlayer* player = GetPlayer();
    if (!player || !page) {
        // Without a player or page the defaults are stored, so the former page's flags do not
        // linger.
        m_pageFlags = flags;
        return;
    }
    IKCDBNode* config = player->GetConfigNode();
    IKCDBNode* system = player->GetSystemRoot();
    std::string mode = config ? config->GetString("control/message_skip") : "";
    if (IsShiftSkipping()) {
        // Held Shift replaces the configured mode, so the "readonly" branch below is not taken and
        // unread pages keep the cap of 5.
        mode = "all";
        flags.skipCap = kShiftSkipCap;
    }
    const std::int32_t read = page->GetLong("page_setting/page_skip/readflag");
    if (mode == "readonly" && read == 0) {
        // 2 lies below level 3, at which WaitPass ends a page by itself.
        flags.skipCap = std::min(flags.skipCap, kUnreadSkipCap);
        if (system && system->GetLong("avg/skip_to_menu/state") != 0) player->PostRequest("skip_to_menu", "stop");
    }
    const bool autoOn = system && system->GetLong("avg/auto_play/state") != 0;
    bool waitsByItself = false;
    if (IsStringValue(page, "page_setting/page_skip/pageflag")) {
        const char* text = page->GetString("page_setting/page_skip/pageflag");
        waitsByItself = ApplyPageFlagFields(SplitPageFlagFields(text ? text : ""), flags);
    }
    // Auto-play times the pages that have no time of their own.
    if (autoOn && !waitsByItself && flags.waitTime == 0) flags.useAutoWait = true;
    m_pageFlags = flags;
}

std::int32_t KLibScDirector::GetSkipLevel() {
    IKScPlayer* player = GetPlayer();
    if (!player) return 0;
    // With a cap of 2 and a skip mode of 3 the level is 2.
    return std::min(m_pageFlags.skipCap, player->GetSkipMode());
}

void KLibScDirector::Report(const char* format, ...) {
    IKScPlayer* player = GetPlayer();
    if (!player || !format) return;
    va_list args;
    va_start(args, format);
    const std::string message = FormatStringV(format, args);
    va_end(args);
    player->ReportScriptError(message.c_str());
}
