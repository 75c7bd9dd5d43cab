// The game's application object. For now it runs engine frames until the
// quit request; the game shell fills it in.
#pragma once

#include "kernel/app.h"

class AppClass : public KLibApp {
public:
    // Becomes the process's game application; the destructor clears that.
    AppClass();
    ~AppClass() override;

    void Main() override;
};

// The process's game application (borrowed), or null.
AppClass* GetAppClass();
