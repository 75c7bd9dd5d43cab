// The game's application object. For now it runs engine frames until the
// quit request; the game shell fills it in.
#pragma once

#include "kernel/app.h"
#include "kernel/ref_ptr.h"

struct IKScPlayer;

class AppClass : public KLibApp {
public:
    // Becomes the process's game application; the destructor clears that.
    AppClass();
    ~AppClass() override;

    void Main() override;

    // The scenario player of the game (borrowed); null until one is set.
    IKScPlayer* GetScenarioPlayer() override;
    // Holds the player (null lets it go).
    void SetScenarioPlayer(IKScPlayer* player);

private:
    ref_ptr<IKScPlayer> m_player;
};

// The process's game application (borrowed), or null.
AppClass* GetAppClass();
