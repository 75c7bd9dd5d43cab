// One save file as the save lists see it: its path, whether its 612-byte
// header is valid (checked at construction), its file date in local time,
// and its information tree and thumbnail, each read on its first use and
// kept until the record is reloaded. Name and stars are rewritten in the
// file in place.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "scenario/avg_date_time.h"

struct IKCDBNode;
struct IKCDBData;
struct IKStream;

class AVGSaveFileInfo {
public:
    // An empty record: no path, invalid.
    AVGSaveFileInfo();
    // The date is now until the file's own date is read.
    explicit AVGSaveFileInfo(std::string path);
    AVGSaveFileInfo(std::string path, const AvgDateTime& date);
    ~AVGSaveFileInfo();
    AVGSaveFileInfo(const AVGSaveFileInfo&);
    AVGSaveFileInfo& operator=(const AVGSaveFileInfo&);

    bool IsValid() const { return m_valid; }
    const std::string& GetPath() const { return m_path; }
    // The name and extension of the path; empty when it has none.
    std::string GetFileName() const;
    // The file's last-write time in local time, read once per path; the
    // record's date as it was when the file cannot be reached.
    const AvgDateTime& GetFileDate();
    // The save's "game/name"; empty for an invalid save or one whose
    // information cannot be read.
    const std::string& GetGameName();
    // The save's "game/star"; 0 without information.
    std::int32_t GetStar();
    // Rewrite the save's information block in place (through the player);
    // false for an invalid record, without a player, or when the file could
    // not be rewritten (the record then keeps what the file holds).
    bool SetGameName(const std::string& name);
    bool SetStar(std::int32_t star);
    // Borrowed; null when the information cannot be read or the save has none.
    IKCDBNode* GetSaveInfoTree();
    IKStream* GetThumbnailStream();
    // Reads the header, the thumbnail and the tree again.
    void Reload();
    // Checks the header again; the result is also the valid flag.
    bool CheckSaveHeader();
    // Reads the information and the thumbnail once per path; the valid flag
    // after reading.
    bool LoadInfo();

private:
    void ForgetInfo();
    bool ReadInfo(bool withThumbnail);
    bool EnsureInfo();

    bool m_valid = false;
    std::string m_path;
    AvgDateTime m_date;
    std::string m_gameName;
    std::int32_t m_star = 0;
    ref_ptr<IKStream> m_thumbnail;
    ref_ptr<IKCDBNode> m_info;
    std::string m_dateSource;
    std::string m_infoSource;   // the path the information was read from
    bool m_thumbnailRead = false;
};

// Whether the file at the path carries a valid save header: through the
// application's player when there is one, else read here against the
// application name handed over by SetSaveApplicationName.
bool CheckSaveHeader(const std::string& path);

// The game's application name ("app/name" of its system tree), which saves
// written by this game carry; handed over once by the game's start-up.
void SetSaveApplicationName(const std::string& name);

// The value at the path of a settings tree when it is a text value, else
// null (borrowed). Reading never changes the tree.
IKCDBData* GetStringDataByPath(IKCDBNode* node, const char* path);
