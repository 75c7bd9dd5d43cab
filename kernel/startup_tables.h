// The process-wide objects that live for the whole run: fixed texts of the
// screens, empty holders the screens fill, and the two logs. They form one
// set, built before the program entry runs and torn down member by member in
// reverse order after it returns. Code that runs during static
// initialisation may use it too: the set is built on first use.
//
// Objects whose types come with later subsystems join the set at the place
// their order gives (configuration pages after the name symbols, then the
// key-binding lists; the save-list path holder after the save-name text; the
// history map after the protagonist's names).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/log_file.h"

// The local decoder driver for Ogg Vorbis sound. This engine loads no driver
// module ("vorbis.acm" is never searched for): the sound decoders do without,
// and nothing is closed at exit.
class KLibLocalACMHolder {
public:
    bool HasDriver() const { return m_driver != nullptr; }
    void* GetDriver() const { return m_driver; }
    void* GetDriverId() const { return m_driverId; }

private:
    void* m_driver = nullptr;
    void* m_driverId = nullptr;
};

class StartupTables {
public:
    StartupTables();
    StartupTables(const StartupTables&) = delete;
    StartupTables& operator=(const StartupTables&) = delete;
    // Runs the teardown hooks (newest first) while every member still lives.
    ~StartupTables();

    // Work of the upper layers to run when the set is torn down (emptying
    // their process-wide caches): the kernel names none of them.
    std::vector<void (*)()> teardownHooks;

    // Picture paths of the message window's click-wait cursor, by kind.
    std::map<std::int32_t, std::vector<std::string>> waitCursorPatterns;
    // Codes of four characters of the game, for the gallery screen; the game
    // layer fills them.
    std::vector<std::int32_t> galleryCharacterCodes;
    std::vector<std::int32_t> galleryCharacterCodes2;
    // The title menu's commands.
    std::vector<std::string> titleCommands;
    // Choices of the protagonist-name dialog; the family names are the
    // game's content and are filled by the game layer.
    std::vector<std::string> givenNames;
    std::vector<std::string> familyNames;
    std::vector<std::string> nameSymbols;

    std::string chosenSaveFolder;
    std::string saveName;
    // The picture mode of the save and load screens' pictures: 0 save,
    // 1 load, 2 (before the first opening) none.
    std::int32_t saveLoadImageMode = 2;
    std::string protagonistFamilyName;
    std::string protagonistGivenName;
    // Guards the list items prepared on worker threads.
    std::mutex listItemMutex;

    LogFile systemLog;
    // (The error reporter, g_errorReporter, is constant-initialised: it
    // exists before anything here and goes after it.)
    LogFile deviceLog;

    KLibLocalACMHolder localAcm;
};

// The process's set.
StartupTables& GetStartupTables();

// Adds a hook to the set's teardown; the same hook twice runs once.
void RegisterStartupTeardown(void (*hook)());

// "system.log": the display's device-loss and presentation errors.
LogFile& SystemLog();
// "device.log": the display's start-up and screen-mode steps.
LogFile& DeviceLog();
