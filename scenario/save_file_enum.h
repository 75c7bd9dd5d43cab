// Walks over the save system's files: the normal saves, the ten quick
// slots, the automatic saves (of one kind, or all), and the screen captures.
// Each enumerator runs once; files come in byte order of their names, so
// "the first" is the same on every run. The lists sort items themselves.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kernel/unknown.h"
#include "scenario/save_file_info.h"

template <class T>
class AVGFileEnum : public KLibObject {
public:
    // True when a new current item is there.
    virtual bool Next() = 0;
    // Hands each item to the callback until the enumeration ends.
    virtual void ForEach(const std::function<void(T&)>& callback) = 0;
    // The folder walked (never created).
    virtual std::string GetFolder() = 0;
};

class AVGSaveFileEnum : public AVGFileEnum<AVGSaveFileInfo> {
public:
    // Every item the enumerator yields, valid or not.
    void ForEach(const std::function<void(AVGSaveFileInfo&)>& callback) override;
    // "normal", "quick", or the automatic kind; empty here.
    virtual std::string GetKind();

    void SetCurrent(const AVGSaveFileInfo& info) { m_current = info; }
    AVGSaveFileInfo& GetCurrent() { return m_current; }

protected:
    // Only valid items.
    void ForEachValid(const std::function<void(AVGSaveFileInfo&)>& callback);

    bool m_open = false;
    AVGSaveFileInfo m_current;
};

// The names of a folder that match a pattern, in byte order, taken at the
// first step; files only or files and folders.
class AvgFolderSearch {
public:
    bool Start(const std::string& folder, const char* pattern, bool foldersToo);
    // The next name; false at the end.
    bool Next(std::string& name);
    void Close();
    bool IsStarted() const { return m_started; }

private:
    std::vector<std::string> m_names;
    std::size_t m_next = 0;
    bool m_started = false;
};

class AVGNormalSaveFileEnum : public AVGSaveFileEnum {
public:
    AVGNormalSaveFileEnum();
    ~AVGNormalSaveFileEnum() override;
    bool Next() override;
    void ForEach(const std::function<void(AVGSaveFileInfo&)>& callback) override;
    std::string GetFolder() override;
    std::string GetKind() override;
    void Close();

private:
    std::string m_folder;
    AvgFolderSearch m_search;
};

class AVGQuickSaveFileEnum : public AVGSaveFileEnum {
public:
    AVGQuickSaveFileEnum();
    bool Next() override;
    std::string GetFolder() override;
    std::string GetKind() override;

private:
    std::int32_t m_nextSlot = 0;
};

// With a kind, the player's enumeration of the saves whose header carries
// that data name; without one, every valid "*.sav" of the folder.
class AVGAutoSaveFileEnum : public AVGSaveFileEnum {
public:
    explicit AVGAutoSaveFileEnum(const char* kind);
    ~AVGAutoSaveFileEnum() override;
    bool Next() override;
    void ForEach(const std::function<void(AVGSaveFileInfo&)>& callback) override;
    std::string GetFolder() override;
    std::string GetKind() override;
    void Close();

private:
    bool NextOfKind();
    bool NextOfFolder();

    std::string m_kind;
    bool m_firstCall = true;
    bool m_playerEnum = false;
    std::string m_folder;
    AvgFolderSearch m_search;
};

// The capture folder's entries "*.<extension>", files and folders.
class AVGPictureFileEnum : public AVGFileEnum<std::string> {
public:
    explicit AVGPictureFileEnum(const char* extension);
    ~AVGPictureFileEnum() override;
    bool Next() override;
    void ForEach(const std::function<void(std::string&)>& callback) override;
    std::string GetFolder() override;
    std::string GetCurrent() const { return m_current; }
    void Close();

private:
    bool m_open = true;
    std::string m_folder;
    std::string m_pattern;
    std::string m_current;
    AvgFolderSearch m_search;
};
