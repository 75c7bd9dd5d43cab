/*
 * Forwards calls on a published object to the free functions that run the screens.
 */
#include "screens/extra_screens.h"

#include "director/engine/sc_director.h"
#include "screens/history_screen.h"
#include "screens/song_scene.h"

HRESULT AvgExtraScreens::ShowHistory(IKScDirector* director, IKCDBNode* request, ref_ptr<KLibJob>& screen) {
    // A null director also ends here, with S_OK and screen untouched.
    auto* engineDirector = dynamic_cast<KLibScDirector*>(director);
    if (!engineDirector) return S_OK;
    return ShowHistoryScreen(engineDirector, request, screen);
}

// Without the leading :: the method would call itself.
void AvgExtraScreens::K19_Hizuri_Song() { ::K19_Hizuri_Song(); }

HRESULT PublishExtraScreens(IKInterfaceMng& mng) {
    const ref_ptr<AvgExtraScreens> screens = ref_ptr<AvgExtraScreens>::New();
    return mng.RegisterInstance(IID_IAvgExtraScreens, screens.Get());
}
