// Which setting-bound controls each page of the configuration sheet holds.
#pragma once

#include <cstdint>

class AVGConfigPropPage;

// Makes the controls of the page's index and adds them to it.
void AddConfigPageControls(AVGConfigPropPage& page);
