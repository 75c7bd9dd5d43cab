/*
 * Builds the controls of a configuration page, chosen by the page's index. Each control is a
 * separate class instantiated for its id, so the ids are fixed at compile time and must agree with
 * the tables in cc_rows.cpp. The index order is the one config_dlg.cpp uses for its titles and
 * start page names.
 */
#include "config/config_controls.h"

#include <utility>


#include "config/cc_key_config.h"
#include "config/cc_kinds.h"
#include "config/cc_system.h"
#include "config/cc_voice.h"
#include "config/config_prop_page.h"

namespace {

void AddViewControls(AVGConfigPropPage& page) {
    page.Add(new AVGCCComboBox<1100>);
    page.Add(new AVGCCComboBox<1101>);
    page.Add(new AVGCCTrackBar<1102>);
    page.Add(new AVGCCTrackBar<1103>);
    page.Add(new AVGCCComboBox<1104>);
    page.Add(new AVGCCTrackBar<1105>);
    page.Add(new AVGCCButton<1199>);
}

void AddControlControls(AVGConfigPropPage& page) {
    page.Add(new AVGCCCheckBox<1200>);
    page.Add(new AVGCCTrackBar<1201>);
    page.Add(new AVGCCCheckBox<1202>);
    page.Add(new AVGCCCheckBox<1203>);
    page.Add(new AVGCCComboBox<1204>);
    page.Add(new AVGCCComboBox<1205>);
    page.Add(new AVGCCCheckBox<1206>);
    page.Add(new AVGCCCheckBox<1207>);
    page.Add(new AVGCCCheckBox<1208>);
    page.Add(new AVGCCButton<1299>);
}

// The sequence holds 0 to 12, so the first fold makes 1310 to 1322 and the second 1330 to 1342. A
// comma fold runs left to right, so the first run is added in full before the second begins.
template <std::int32_t... Ids>
void AddKeyLists(AVGConfigPropPage& page, std::integer_sequence<std::int32_t, Ids...>) {
    (page.Add(new AVGCCKeyConfigCB<1310 + Ids>), ...);
    (page.Add(new AVGCCKeyConfigCB<1330 + Ids>), ...);
}

void AddInputControls(AVGConfigPropPage& page) {
    page.Add(new AVGCCCheckBox<1300>);
    page.Add(new AVGCCComboBox<1301>);
    page.Add(new AVGCCComboBox<1302>);
    page.Add(new AVGCCComboBox<1303>);
    AddKeyLists(page, std::make_integer_sequence<std::int32_t, 13>{});
    page.Add(new AVGCCButton<1399>);
}

void AddSystemControls(AVGConfigPropPage& page) {
    page.Add(new AVGCCComboBox<1400>);
    page.Add(new AVGCCStatic<1401>);
    page.Add(new AVGCCCheckBox<1402>);
    page.Add(new AVGCCComboBox<1403>);
    page.Add(new AVGCCComboBox<1410>);
    page.Add(new AVGCCCheckBox<1412>);
    page.Add(new AVGCCSysLink<1413>);
    page.Add(new AVGCCSysLink<1414>);
    page.Add(new AVGCCButton<1499>);
}

// The voice sliders take the shared voice player in their constructor. It must exist by the time
// this runs, or they stay without one for their whole life.
void AddSoundControls(AVGConfigPropPage& page) {
    page.Add(new AVGCCTrackBar<1500>);
    page.Add(new AVGCCTrackBar<1501>);
    page.Add(new AVGCCVoiceTrackBar<1502>);
    page.Add(new AVGCCVoiceTrackBar<1503>);
    page.Add(new AVGCCComboBox<1504>);
    page.Add(new AVGCCVoiceTrackBar<1511>);
    page.Add(new AVGCCVoiceTrackBar<1512>);
    page.Add(new AVGCCVoiceTrackBar<1513>);
    page.Add(new AVGCCVoiceTrackBar<1514>);
    page.Add(new AVGCCCheckBox<1520>);
    page.Add(new AVGCCButton<1599>);
}

}  // namespace

void AddConfigPageControls(AVGConfigPropPage& page) {
    // An index outside 0 to 4 leaves the page without controls.
    switch (page.GetIndex()) {
    case 0: AddViewControls(page); break;
    case 1: AddControlControls(page); break;
    case 2: AddInputControls(page); break;
    case 3: AddSystemControls(page); break;
    case 4: AddSoundControls(page); break;
    default: break;
    }
}
