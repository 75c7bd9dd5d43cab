/*
 * Reads the size from the current application on every call, caching nothing.
 */
#include "kernel/logical_screen.h"

#include "kernel/app.h"
#include "kernel/app_manager.h"

namespace {

KLibSize g_sizeForTesting;

}  // namespace

KLibSize GetLogicalScreenSize() {
    // The cast gives null both without an application and for one of another type.
    if (const KLibApp* app = dynamic_cast<const KLibApp*>(GetApp())) {
        const AppDescription& description = app->GetDescription();
        return KLibSize{description.logicalWidth, description.logicalHeight};
    }
    return g_sizeForTesting;
}

void SetLogicalScreenSizeForTesting(const KLibSize& size) { g_sizeForTesting = size; }
