/*
 * Runs the protagonist-name dialog over the main window and publishes the object that offers it.
 * The entered names come back through the start-up tables. They are copied to the caller only
 * after DoModal succeeds.
 */
#include "save/name_dialog_commands.h"

#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/startup_tables.h"
#include "save/name_entry_dialog.h"

namespace {

void* MainWindow() {
    auto* app = dynamic_cast<KLibApp*>(GetApp());
    return app ? app->GetWindowHandle() : nullptr;
}

}  // namespace

// The method's name hides the dialog class of the same name, hence the leading "::" below.
void AvgSaveCommands::AvgNameEntryDialog(std::string& familyName, std::string& givenName) {
    ::AvgNameEntryDialog dialog(MainWindow(), familyName, givenName);
    if (FAILED(dialog.DoModal())) return;
    const StartupTables& tables = GetStartupTables();
    familyName = tables.protagonistFamilyName;
    givenName = tables.protagonistGivenName;
}

HRESULT PublishSaveCommands(IKInterfaceMng& mng) {
    const ref_ptr<AvgSaveCommands> commands = ref_ptr<AvgSaveCommands>::New();
    return mng.RegisterInstance(IID_IAvgSaveCommands, commands.Get());
}
