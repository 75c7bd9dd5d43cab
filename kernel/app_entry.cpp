#include "kernel/app_entry.h"

#include <cstdio>
#include <exception>

#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/error_reporter.h"
#include "kernel/exception.h"
#include "kernel/interface_mng.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/command_channel.h"
#include "platform/desktop/instance_lock.h"
#include "platform/files/file_copy.h"
#include "platform/message_boxes/message_box.h"
#include "platform/text/cp932.h"

namespace {

// Whether this process took the single-instance lock; main thread only.
bool g_holdsInstanceLock = false;

constexpr char kShowActive[] = "showactive";
constexpr char kVersionCaption[] = "ブライトケトル 体験版 について";
constexpr char kAlreadyRunning[] = "ゲームは既に起動しています。";
constexpr char kConfigUnreadable[] = "アプリケーション設定ファイルが読み込めませんでした。プログラムを終了します。";

AppDescription GameDescription() {
    AppDescription description;
    description.className = "K19_APP_CLASS";
    description.maker = "Pellam Soft";
    description.product = "ブライトケトル 体験版";
    description.title = "ブライトケトル 体験版";
    description.logicalWidth = 1920;
    description.logicalHeight = 1080;
    description.queryOnQuit = 1;
    return description;
}

// "-v" exactly at the start, letter case as written.
bool IsVersionQuery(const std::string& commandLine) {
    return commandLine.size() >= 2 && commandLine[0] == '-' && commandLine[1] == 'v';
}

// The text after "-v" is shown as it came, built by joining, never used as a
// format. 0 for Yes, 1602 for No.
int ShowVersionBox(const std::string& commandLine) {
    const std::string text =
        "arg = '" + commandLine.substr(2) + "'" + "\nYES=ERROR_SUCCESS, NO=ERROR_INSTALL_USEREXIT";
    const platform::MessageBoxResult answer = platform::ShowMessageBox(
        nullptr, kVersionCaption, text, platform::MessageBoxButtons::YesNo, platform::MessageBoxResult::Yes);
    return answer == platform::MessageBoxResult::No ? kExitUserCancelled : 0;
}

// One line on stderr naming the configuration file that could not be read,
// or, when none was found, the folder it was looked for in.
void ReportUnreadableConfig(const std::string& path) {
    std::string line;
    if (path.empty()) {
        line = std::string("brightkettle: no configuration file: neither \"") + kConfigFile + "\" nor \"" +
               kShippedConfigFile + "\" in " + platform::CurrentFolder() +
               ", nor a copy in the user's configuration folder\n";
    } else {
        line = "brightkettle: cannot read the configuration file \"" + path + "\"\n";
    }
    std::fputs(platform::Cp932ToUtf8(line).c_str(), stderr);
}

// Runs the application. An error that escapes it (anything but the quit
// request, which Run ends on) is shown, and the application is still taken
// down: its services withdrawn and it is no longer current.
int RunApplication(KLibApp& app) {
    std::string failure;
    try {
        // A run that ends having failed its one task (a folder command whose
        // folder did not open) fails the program.
        return SUCCEEDED(app.Run()) ? 0 : kExitRunFailed;
    } catch (const KLibException& error) {
        failure = error.GetDescription();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
    }
    g_errorReporter.Show("%s", failure.c_str());
    app.Terminate();
    DetachCurrentApp();
    return kExitRunFailed;
}

// Another copy runs on the same data home from another runtime folder: its
// command channel lies where this copy cannot find it, so the player is told
// instead, before anything of the saves is touched.
void TellAlreadyRunning() {
    std::fputs("brightkettle: the game is already running for this user (another session)\n", stderr);
    platform::ShowMessageBox(nullptr, GameDescription().title, kAlreadyRunning, platform::MessageBoxButtons::Ok,
                             platform::MessageBoxResult::Ok);
}

int RunEngine(const std::string& commandLine, const ProgramParts& parts, platform::InstanceLock& lock) {
    // The interface manager outlives the application: made before, let go after.
    KLibInterfaceMng interfaceMng;
    const AppDescription description = GameDescription();
    ref_ptr<KLibApp> app;
    app.ResetCom(parts.makeApp ? parts.makeApp() : nullptr);
    if (!app.IsValid()) return kExitRunFailed;
    app->SetAppInfo(&description, nullptr);
    app->SetCommandLine(commandLine.c_str());
    ConfigLocation location;
    app->FindConfigFile(true, &location);

    int status = 0;
    if (FAILED(app->LoadScreenSettings(location.path))) {
        // The box tells the player; the terminal and the exit status tell
        // whoever started the program which file was missing.
        ReportUnreadableConfig(location.path);
        g_errorReporter.Show("%s", kConfigUnreadable);
        status = kExitRunFailed;
    } else {
        if (!location.folder.empty()) app->GetSpecialFolder()->SetLogFolder(location.folder);
        if (parts.registerScenarioFactory) parts.registerScenarioFactory();
        status = RunApplication(*app);
        if (location.writable) app->SaveScreenSettings(location.path);
    }
    g_holdsInstanceLock = false;
    lock.Release();
    return status;
}

}  // namespace

bool HoldsInstanceLock() { return g_holdsInstanceLock; }

void SetInstanceLockHeldForTesting(bool held) { g_holdsInstanceLock = held; }

bool SendCommandLineToFirstInstance(const std::string& commandLine) {
    return platform::SendToCommandChannel(kCommandMailslot, commandLine);
}

int RunProgramEntry(const std::string& commandLine, const ProgramParts& parts) {
    platform::InstanceLock lock;
    switch (lock.Acquire(kInstanceMutexName)) {
    case platform::InstanceLock::State::HeldElsewhere:
        // The running instance takes over; a command nobody reads is lost.
        SendCommandLineToFirstInstance(commandLine.empty() ? kShowActive : commandLine);
        return 0;
    case platform::InstanceLock::State::Failed:
        std::fputs("brightkettle: cannot use the single-instance lock; running without it\n", stderr);
        break;
    case platform::InstanceLock::State::Acquired:
        g_holdsInstanceLock = true;
        break;
    }
    // Two copies on one data home would write and prune one save folder.
    platform::InstanceLock dataHomeLock;
    switch (dataHomeLock.AcquireInDataHome(kInstanceMutexName)) {
    case platform::InstanceLock::State::HeldElsewhere:
        g_holdsInstanceLock = false;
        lock.Release();
        TellAlreadyRunning();
        return 0;
    case platform::InstanceLock::State::Failed:
        std::fputs("brightkettle: cannot lock the data home; another copy could share its saves\n", stderr);
        break;
    case platform::InstanceLock::State::Acquired:
        break;
    }
    if (IsVersionQuery(commandLine)) {
        const int status = ShowVersionBox(commandLine);
        g_holdsInstanceLock = false;
        lock.Release();
        return status;
    }
    return RunEngine(commandLine, parts, lock);
}
