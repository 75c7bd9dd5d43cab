// The five pages of the configuration sheet as dialog templates: every
// control with its id, kind, style, text and place in dialog units. They are
// registered with the platform under their resource ids before the first
// sheet opens.
#pragma once

#include <array>

#include "platform/dialogs/dialog.h"

inline constexpr int kConfigViewTemplate = 201;
inline constexpr int kConfigControlTemplate = 202;
inline constexpr int kConfigInputTemplate = 203;
inline constexpr int kConfigSystemTemplate = 204;
inline constexpr int kConfigSoundTemplate = 205;

inline constexpr std::array<int, 5> kConfigPageTemplates{kConfigViewTemplate, kConfigControlTemplate,
                                                         kConfigInputTemplate, kConfigSystemTemplate,
                                                         kConfigSoundTemplate};

// The template of a page (201 to 205); an empty one for any other id.
platform::DialogTemplate ConfigPageTemplate(int resourceId);

// Registers the five templates (again after a test unregistered them).
void RegisterConfigPageTemplates();
