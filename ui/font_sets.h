// The identifiers of the font maker's font sets that the game's message
// window, name plate, choice window and history screen draw with. The game's
// start-up registers them from the font description files under
// "pic/parts/font/"; the two default sets are the engine's own.
#pragma once

#include "kernel/guid.h"

// The engine's two default sets (the application registers them at start-up).
inline constexpr GUID FontSet_Default = ParseGuid("{583F21A5-7F69-4ECB-A57D-B6EB6EC4EC6C}");
inline constexpr GUID FontSet_DefaultRuby = ParseGuid("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}");
// "font_text.txt"; also the first of the per-person message fonts.
inline constexpr GUID FontSet_Text = ParseGuid("{6430FB1E-2EF6-4D47-B8B3-BB558A19598C}");
// "font_text.txt" again, for the speaker's name.
inline constexpr GUID FontSet_Name = ParseGuid("{6648CAA1-6067-4FE3-9B52-A03142700C9A}");
// The blur line of "font_text.txt".
inline constexpr GUID FontSet_TextBlur = ParseGuid("{C345F0E2-C3C6-4E9D-BC08-3C8FA9D07210}");
// "font_ruby.txt"; also the first of the per-person ruby fonts.
inline constexpr GUID FontSet_Ruby = ParseGuid("{D2A2290C-D849-4349-BC26-887E356D3C45}");
// The blur line of "font_ruby.txt".
inline constexpr GUID FontSet_RubyBlur = ParseGuid("{41E7CEDD-55C1-4701-ADCB-0BCD91F3A720}");
inline constexpr GUID FontSet_Menu = ParseGuid("{4944C45F-BB44-4C1C-A7DD-6FD70690F295}");
inline constexpr GUID FontSet_Menu2 = ParseGuid("{DB8C8475-D334-4B53-923D-8C8C126CFA09}");
inline constexpr GUID FontSet_History = ParseGuid("{2B4E5858-DD47-40EE-AE77-DF6AA7C23264}");
inline constexpr GUID FontSet_HistoryRuby = ParseGuid("{CDB705AA-E857-4DE8-8B7F-6870852E5FBE}");

// The message and ruby fonts by person; entry 0 is the registered set, the
// others are never registered.
inline constexpr GUID PersonTextFontSets[5] = {
    FontSet_Text,
    ParseGuid("{60C39562-B7E0-48B5-8CB1-74B051C0CC53}"),
    ParseGuid("{1726A35E-98D5-4C0D-8C98-61128D74E0E0}"),
    ParseGuid("{0FE7A864-7BB9-4DF7-B066-0FF9B9B3E12C}"),
    ParseGuid("{59D92930-65CB-4479-B0C0-49A4DC60E11C}"),
};
inline constexpr GUID PersonRubyFontSets[5] = {
    FontSet_Ruby,
    ParseGuid("{608424A5-C5C9-48B7-9924-FA177995C1DA}"),
    ParseGuid("{CD48DACF-9490-42F7-A24F-B9511B117256}"),
    ParseGuid("{EF7317A0-2949-41BF-B0C3-D587E948D165}"),
    ParseGuid("{0F8B14E7-2DA3-40B5-8FA0-2F27A376F924}"),
};
