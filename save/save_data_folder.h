// What the save screens do with save files as a whole: save the running game
// to a chosen file keeping the star mark of the save it replaces, delete a
// save (for good or into the desktop's trash), list the saves and captures,
// and add up the bytes they take and the space still free. Made on the stack
// for one operation of a screen or command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "scenario/save_file_enum.h"

class AppClass;
struct IKScPlayer;

class AvgSaveDataFolder {
public:
    // Both borrowed; either may be null (nothing is saved without a player;
    // the jump list is refreshed only with an application).
    AvgSaveDataFolder(AppClass* application, IKScPlayer* player);
    ~AvgSaveDataFolder();
    AvgSaveDataFolder(const AvgSaveDataFolder&) = delete;
    AvgSaveDataFolder& operator=(const AvgSaveDataFolder&) = delete;

    // Writes the game to the path as a normal save; the star mark of the save
    // it replaces goes to the new file. False for an empty path, no player,
    // no save root or a failed write (the old file then stays as it was).
    bool SaveToFile(const std::string& path);
    // Writes the game as a new normal save at a path of
    // MakeNormalSaveFileName without ever replacing a file: when another
    // writer (another instance sharing the save folder) took the name
    // meanwhile, the save goes under the next free name, and the path says
    // where it went. False as SaveToFile, and when no free name is left.
    bool SaveNewToFile(std::string& path);
    // Removes a regular file for good, or moves it into the trash; false when
    // that failed (the file then stays).
    bool DeleteFile(const std::string& path, bool toTrash);

    std::uint64_t GetSaveDataSize();
    std::uint64_t GetPictureSize();
    // The bytes the user may still write under the save root; 0 without one.
    std::uint64_t GetFreeSpace();

    void AddSaveFileEnums();
    AVGSaveFileEnum* NextSaveFileEnum();
    void ClearSaveFileEnums();
    void AddPictureFileEnums();
    AVGPictureFileEnum* NextPictureFileEnum();
    void ClearPictureFileEnums();

    // "gsave.dat", the valid normal and automatic saves and the ten quick
    // slot paths; nothing without a save root.
    void CollectSaveFiles(std::vector<std::string>& out);
    void CollectPictureFiles(std::vector<std::string>& out);
    // 0 when nothing is there.
    static std::uint64_t GetFileSize(const std::string& path);

private:
    // The game written through a stream committed without replacing.
    KLibAtomicFileStream::Placement WriteNewSave(const std::string& path);
    // Two frames, then the jump list's recent saves, after a save changed.
    void AfterSavesChanged();

    AppClass* m_application;
    IKScPlayer* m_player;
    std::vector<std::unique_ptr<AVGSaveFileEnum>> m_saveEnums;
    std::size_t m_saveCursor = 0;
    std::vector<std::unique_ptr<AVGPictureFileEnum>> m_pictureEnums;
    std::size_t m_pictureCursor = 0;
};
