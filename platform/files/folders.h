// The user's folders and folder making. Every path crossing this boundary is
// CP932 on the engine side; folders handed to the engine end in "\".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The user's documents folder: XDG_DOCUMENTS_DIR from
// "$XDG_CONFIG_HOME/user-dirs.dirs" ("$HOME" expanded), else "$HOME/Documents".
// Nothing is created. Empty when it cannot be obtained: no home folder, or a
// name that does not survive the trip to CP932 and back.
std::optional<std::string> DocumentsFolder();

// "$XDG_DATA_HOME", else "$HOME/.local/share": where saved games go.
std::optional<std::string> DataHomeFolder();

// The same folder as the OS names it (UTF-8, no trailing "/").
std::optional<std::string> DataHomeOsFolder();
// "$XDG_CONFIG_HOME", else "$HOME/.config": the application-data folder.
std::optional<std::string> ConfigHomeFolder();

// Makes every missing level of the path. True when the full path is a folder
// afterwards (an existing folder counts as made).
bool MakeFolderTree(std::string_view cp932Path);
// Makes the folder a file path lies in, as MakeFolderTree: true when it is a
// folder afterwards (a bare file name lies in the current folder).
bool MakeFolderOf(std::string_view cp932Path);

bool IsFolder(std::string_view cp932Path);
// Anything at all at the path: a file, a folder, a device.
bool PathExists(std::string_view cp932Path);

// The OS form of a path, made absolute against the current folder, so that a
// path handed on as an argument can never read as an option. Empty when the
// current folder cannot be read.
std::string AbsoluteOsPath(std::string_view cp932Path);
// A path as a message shows it to the player: the system's "/" separators,
// absolute against the current folder; CP932, as every engine text. Only
// the separators change when the current folder cannot be read.
std::string PathForPlayer(std::string_view cp932Path);
// The path made canonical (links, "." and ".." resolved) in the OS's form;
// empty when nothing lies there.
std::string CanonicalOsPath(std::string_view cp932Path);

// The desktop's opener, as it is looked for on PATH.
inline constexpr char kDesktopOpener[] = "xdg-open";
// How long an opener is watched for a failure; one still running then (it
// waits for the program it started) is taken to have opened the path.
inline constexpr std::uint32_t kDesktopOpenerWatchMs = 1500;

enum class DesktopOpen {
    Opened,
    NoPath,       // the path is empty or cannot be made absolute
    NoOpener,     // no opener could be started (none installed)
    OpenerFailed  // it ended with a failure
};
struct DesktopOpenResult {
    DesktopOpen outcome = DesktopOpen::NoPath;
    int status = -1;  // the opener's exit status where it failed with one
};

// Opens a path with the desktop's opener, as one element of an argument
// vector, and watches the opener for a moment (kDesktopOpenerWatchMs).
DesktopOpenResult OpenWithDesktop(std::string_view cp932Path);

// The same; true when it opened the folder.
bool OpenFolderWithDesktop(std::string_view cp932Folder);

// Opens a document with the program the desktop associates with it, the same
// way. True when it opened the document.
bool OpenDocumentWithDesktop(std::string_view cp932Path);

}  // namespace platform
