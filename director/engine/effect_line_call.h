// One run of an effect-line command node: the command word, the parameter
// table read from the node's "param" texts, the page's "page_setting" node
// and the staging speed factor. The command table says which parameters a
// word takes; the reading fills in defaults and reports what is missing or
// malformed before anything of the command happens.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/system/wintypes.h"

struct IKCDBNode;
struct IKScPlayer;
class KLibScDirector;

// How a parameter of a command is read.
struct EffectParamRule {
    enum class Presence { kOptional, kRequired, kDefaulted };
    const char* name;
    Presence presence;
    const char* defaultText;  // for kDefaulted
    bool numeric;             // the first byte must be a sign or a digit
    bool list;                // a comma list of at most three items
};

class EffectLineCall {
public:
    using ParamTable = std::map<std::string, std::string>;

    EffectLineCall(KLibScDirector& director, IKCDBNode* line, IKCDBNode* page, bool check);

    // The whole command: 0, or E_FAIL for a missing required parameter or
    // unparsable "s_fade" pairs.
    HRESULT Run();

    // --- Reading (director_effect_params.cpp) ---
    // The node's string values under "param", by name; other kinds and
    // nested nodes are left out. An absent "param" gives none.
    static ParamTable ReadParamTable(IKCDBNode* line);
    // The value's first byte is '-', '+' or a digit.
    static bool IsNumericText(const std::string& value);
    // "none" 0.1, "high" 0.2, anything else 1.0.
    static double SpeedFactor(const std::string& screenEffect);
    // The wait level of "wait" and "wait_st_move" from "skip" and "level".
    static std::int32_t WaitLevel(const std::string& skip, const std::string& level);
    // Applies the rules in order; false (after the report) when a required
    // parameter is missing, the later ones then not read.
    bool ReadParams(const std::vector<EffectParamRule>& rules);

    const std::string& Param(const char* name) const;
    // The value read as C's atoi reads it.
    std::int32_t Number(const char* name) const;
    const ParamTable& Params() const { return m_params; }

private:
    using Command = HRESULT (EffectLineCall::*)();
    struct CommandRow {
        const char* word;
        std::vector<EffectParamRule> rules;
        Command run;
    };
    static const std::vector<CommandRow>& CommandTable();

    bool ReadParam(const EffectParamRule& rule);
    void CheckList(const char* name);
    IKScPlayer* Player() const;
    // The page's "page_setting" node; null without a page.
    IKCDBNode* Settings() const { return m_settings; }
    void SetSettingText(const char* path, const char* param);
    void SetSettingNumber(const char* path, const char* param);
    HRESULT Register(const std::string& id);

    // --- The commands (director_effect_line.cpp) ---
    HRESULT RunStop();
    HRESULT RunContinue();
    HRESULT RunSetConstant();
    HRESULT RunSeStop();
    HRESULT RunSe();
    HRESULT RunSeLoop();
    HRESULT RunSeAutoMute();
    HRESULT RunShake();
    HRESULT RunYugami();
    HRESULT RunVoiceStop();
    void ShakeNow();

    // --- Staging (director_staging_commands.cpp) ---
    HRESULT RunStMove();
    HRESULT RunWaitStMove();
    HRESULT RunSFade();
    HRESULT RunStFade();
    HRESULT RunTextEffect();
    HRESULT RunTextSpeed();
    HRESULT RunWait();
    HRESULT RunMFade();
    HRESULT RunVoiceVolume();
    HRESULT RunHide();
    HRESULT RunMacro();

    KLibScDirector& m_director;
    IKCDBNode* m_line;
    IKCDBNode* m_page;
    IKCDBNode* m_settings = nullptr;
    bool m_check;
    double m_speed = 1.0;
    std::string m_word;
    ParamTable m_params;
};
