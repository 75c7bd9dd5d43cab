#include "config/config_controls.h"

#include "config/cc_kinds.h"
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

void AddInputControls(AVGConfigPropPage& page) { page.Add(new AVGCCButton<1399>); }

void AddSystemControls(AVGConfigPropPage& page) { page.Add(new AVGCCButton<1499>); }

void AddSoundControls(AVGConfigPropPage& page) { page.Add(new AVGCCButton<1599>); }

}  // namespace

void AddConfigPageControls(AVGConfigPropPage& page) {
    switch (page.GetIndex()) {
    case 0: AddViewControls(page); break;
    case 1: AddControlControls(page); break;
    case 2: AddInputControls(page); break;
    case 3: AddSystemControls(page); break;
    case 4: AddSoundControls(page); break;
    default: break;
    }
}
