// The picture load manager. The application only creates and publishes it.
#pragma once

#include "kernel/unknown.h"

struct IKBgMng : IUnknown {};
