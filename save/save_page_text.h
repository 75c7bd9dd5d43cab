// A save's page text as the save screens show it: the protagonist-name
// placeholders filled with the names recorded in that save, not those of the
// running game, whose own name settings are left exactly as they were.
#pragma once

#include <string>

class AvgSaveDataItem2;
class KLibTextSprite;
struct IKScPlayer;

// Adds the filtered text to the sprite; nothing without a player.
void FormatTextWithSaveNames(KLibTextSprite* out, const std::string& source, AvgSaveDataItem2& item,
                             IKScPlayer* player);
