// Where the game may write: the save folder (per user, named after the maker
// and the product, or a folder the player chose), its "screenshot" subfolder,
// the application-data folder that holds the configuration file, and the
// folder of the logs. Every path handed out has been created first, with all
// missing parents. Paths are CP932 with "\" (or "/") separators.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/os_version.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

class KLibSpecialFolder : public KLibObject {
public:
    // Base kinds of the save folder.
    static constexpr std::int32_t kNone = 0;
    static constexpr std::int32_t kMyGames = 1;     // Documents + "My Games\"
    static constexpr std::int32_t kSavedGames = 2;  // the saved-games folder
    static constexpr std::int32_t kGiven = 3;       // a folder the player chose

    // Stores both names; the kind becomes none and the given folder empty.
    void SetNames(const std::string& maker, const std::string& product);

    // The user's documents folder with a trailing "\" (not created); false
    // and empty when it cannot be obtained.
    bool GetMyDocumentsPath(std::string& path) const;
    // The saved-games folder with a trailing "\"; false before Windows Vista
    // or when it cannot be obtained.
    bool GetSavedGamesPath(std::string& path) const;

    bool IsKindAvailable(std::int32_t kind) const;
    // Saved games when available, else My Games when available, else given.
    std::int32_t GetDefaultKind() const;

    // Chooses the save folder. Kind 2 means kind 1 before Windows Vista; a
    // null folder keeps the given folder. When the chosen folder cannot be
    // made, the previous choice stays and the result is false.
    bool SetBaseKind(std::int32_t kind, const char* folder);
    std::int32_t GetBaseKind() const { return m_baseKind; }

    // The save folder of a kind (not created); empty for kind 0, an unknown
    // kind, or when the system folder cannot be obtained.
    std::string BuildBasePath(std::int32_t kind, const std::string& givenFolder) const;

    // The save folder (created) with a trailing "\" and the file name; empty
    // when no kind is chosen or the folder cannot be made.
    std::string GetFilePath(const char* fileName) const;
    // In the save folder's "screenshot\"; the bare file name when that
    // folder cannot be made.
    std::string GetScreenshotPath(const char* fileName) const;
    // In the application-data folder + maker + "\" + product + "\"; the bare
    // file name when that folder cannot be obtained or made.
    std::string GetAppDataFilePath(const char* fileName) const;

    // An existing file (not a folder) clears the log folder; anything else
    // becomes the log folder with a trailing "\".
    void SetLogFolder(const std::string& path);
    const std::string& GetLogFolder() const { return m_logFolder; }
    // Empty while no log folder is set; the bare file name when the log
    // folder cannot be made.
    std::string GetLogFilePath(const char* fileName) const;

    // Open the folder with the desktop's opener: 0, or E_FAIL.
    HRESULT OpenSaveFolder(void* ownerWindow) const;
    HRESULT OpenScreenshotFolder(void* ownerWindow) const;

    // Makes the folder and every missing parent; a leading ".\" (or "./")
    // means the program's own folder. True when the folder is there
    // afterwards.
    static bool CreateFolderTree(const std::string& path);

private:
    std::string m_maker;
    std::string m_product;
    std::int32_t m_baseKind = kNone;
    std::string m_givenFolder;
    std::string m_logFolder;
    OSVersionInfo m_osVersion;
};

// Opens an existing folder with the desktop's opener; false for an empty
// path, a path that is no folder, or when the opener could not start or
// failed, which a box (owned by the window given) tells the player.
bool OpenFolderInExplorer(void* ownerWindow, const std::string& path);

// Appends "\" to a non-empty path that does not already end in a separator.
// A "\" that is the second byte of a double-byte character is no separator.
void AppendPathSeparator(std::string& path);
