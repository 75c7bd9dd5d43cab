#include "screens/extra_screens.h"

#include "director/engine/sc_director.h"
#include "screens/history_screen.h"

HRESULT AvgExtraScreens::ShowHistory(IKScDirector* director, IKCDBNode* request, ref_ptr<KLibJob>& screen) {
    auto* engineDirector = dynamic_cast<KLibScDirector*>(director);
    if (!engineDirector) return S_OK;
    return ShowHistoryScreen(engineDirector, request, screen);
}

HRESULT PublishExtraScreens(IKInterfaceMng& mng) {
    const ref_ptr<AvgExtraScreens> screens = ref_ptr<AvgExtraScreens>::New();
    return mng.RegisterInstance(IID_IAvgExtraScreens, screens.Get());
}
