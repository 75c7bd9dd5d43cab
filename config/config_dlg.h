// The configuration dialog: a modeless five-page property sheet ("設定")
// whose controls write the configuration the moment they change, run inside
// the game's own frame loop so the game goes on behind it. OK applies and
// saves the configuration, Cancel puts back what it was at the opening.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

class KLibScVoiceMng;

// The scope every caller puts around ShowConfigDialog: it makes the sound
// page's voice player for the game's scenario player and lets it go again.
class AVGConfigDlg : public KLibObject {
public:
    AVGConfigDlg();
    ~AVGConfigDlg() override;
    AVGConfigDlg(const AVGConfigDlg&) = delete;
    AVGConfigDlg& operator=(const AVGConfigDlg&) = delete;
};

// The dialog's voice player, shared with the sound page's voice sliders;
// empty outside an AVGConfigDlg.
ref_ptr<KLibScVoiceMng>& SharedConfigVoiceMng();

namespace avg_config {

// The page index a start-page name opens ("view", "control", "input",
// "system", "sound", compared with case; anything else, null included, 0).
std::int32_t StartPageIndex(const char* name);

// Opens the sheet at the named page and runs it until it closes; false. Main
// thread, inside an AVGConfigDlg, while the scenario player exists. While a
// sheet is open already, false at once.
bool ShowConfigDialog(const char* startPage);

// Whether a sheet is open now.
bool IsConfigDialogOpen();

}  // namespace avg_config
