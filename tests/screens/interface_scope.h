// A test's own interface manager, made before the fixture's other members
// and let go after them; derive from it first.
#pragma once

#include <memory>

#include "kernel/interface_mng.h"

struct InterfaceScope {
    std::unique_ptr<KLibInterfaceMng> interfaceScope = std::make_unique<KLibInterfaceMng>();
};
