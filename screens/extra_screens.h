// The extra screens as the game's director reaches them: the object the top
// of the program publishes under IID_IAvgExtraScreens.
#pragma once

#include "director/game/avg_game_services.h"
#include "kernel/interface_mng.h"

class AvgExtraScreens : public KLibCounted<IAvgExtraScreens> {
public:
    // The history screen (history_screen.h) for the game's director; nothing
    // for a director of another kind. 0.
    HRESULT ShowHistory(IKScDirector* director, IKCDBNode* request, ref_ptr<KLibJob>& screen) override;
    // The song scene (song_scene.h); returns when it is over.
    void K19_Hizuri_Song() override;
};

// Publishes a new AvgExtraScreens in the interface manager.
HRESULT PublishExtraScreens(IKInterfaceMng& mng);
