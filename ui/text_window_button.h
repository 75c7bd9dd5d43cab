// The message window's row of small picture buttons. Each is made from the
// window's button picture and a button name ("menu", "qsave", "qload",
// "auto", "log", "skip", "voice", or any other such as "hide"); its class
// decides when it is enabled. The window reacts to the clicks by posting
// named requests; the auto-play button switches auto-play itself.
#pragma once

#include <map>
#include <string>

#include "kernel/ref_ptr.h"
#include "ui/pt_button.h"

struct IKCDBDataLong;

// The base of the window's buttons and the class of a plain one, which is
// always enabled: a latching picture button fired on release, whose part in
// the picture is the "%parts" entry named like the button.
class AVG_TextWindowMenuBtn : public AVGPtButton {
public:
    AVG_TextWindowMenuBtn(IKBg* picture, const char* name);
    // Drops the process-wide references of the checks.
    ~AVG_TextWindowMenuBtn() override;

    // How the window passes page facts to a button ("enable" = "true" when
    // the page has a voice to replay); the base ignores them.
    virtual void SetParam(const std::string& name, const std::string& value);

protected:
    // The picture look, then the enable state of the button's rule.
    void UpdateLookAndEnable(bool enabled);
};

class TextwinButton_Menu : public AVG_TextWindowMenuBtn {
public:
    using AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn;
    void UpdateStateImage() override;
};

class TextwinButton_QSave : public AVG_TextWindowMenuBtn {
public:
    using AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn;
    void UpdateStateImage() override;
};

class TextwinButton_QLoad : public AVG_TextWindowMenuBtn {
public:
    using AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn;
    void UpdateStateImage() override;
};

// A toggle acting when the press begins. It follows "avg/auto_play/state"
// (1 while auto-play runs) whoever changes it, and a press posts "autoplay"
// or "autoplay_end"; following the state never posts.
class TextwinButton_Auto : public AVG_TextWindowMenuBtn {
public:
    TextwinButton_Auto(IKBg* picture, const char* name);
    ~TextwinButton_Auto() override;
    void UpdateStateImage() override;
    void OnAction() override;

private:
    // Auto-play's state; 0 without a player.
    std::int32_t AutoPlayState();

    ref_ptr<IKCDBDataLong> m_state;
};

class TextwinButton_Log : public AVG_TextWindowMenuBtn {
public:
    using AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn;
    void UpdateStateImage() override;
};

class TextwinButton_Skip : public AVG_TextWindowMenuBtn {
public:
    using AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn;
    void UpdateStateImage() override;
};

class TextwinButton_Voice : public AVG_TextWindowMenuBtn {
public:
    using AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn;
    void UpdateStateImage() override;
    // Keeps the value under the name, replacing an older one.
    void SetParam(const std::string& name, const std::string& value) override;

private:
    std::map<std::string, std::string> m_params;
};

// The button of that name (compared whole) over the picture.
ref_ptr<AVG_TextWindowMenuBtn> CreateTextWindowButton(IKBg* picture, const char* name);
