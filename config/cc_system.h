// The system page's controls without a key: the text that shows how much
// disk space the save data and the screen captures take, and the two links
// that open the save folder and the capture folder.
#pragma once

#include <cstdint>
#include <string>

#include "config/cc_base.h"

// The bytes of the global save file, every save the save folder lists
// (valid normal and automatic saves, the existing quick slots) and every
// captured picture in the user folder.
std::uint64_t SaveDataDiskUsage();
// "セーブデータのディスク使用量：　" and the size as text.
std::string DiskUsageText(std::uint64_t bytes);
// An engine path as the desktop names it: "/" between the names (CP932).
std::string DesktopPathForm(const std::string& path);

class AVGCCStaticBody : public AVGCCBase {
public:
    explicit AVGCCStaticBody(std::int32_t id) : AVGCCBase(id) {}
    // Computes the disk usage once and shows it.
    void Init(void* page) override;

private:
    std::uint32_t m_textColour = 0;
};

class AVGCCSysLinkBody : public AVGCCBase {
public:
    explicit AVGCCSysLinkBody(std::int32_t id) : AVGCCBase(id) {}
    // The folder as the tip (the folder made when missing).
    void Init(void* page) override;
    // Opens the folder with the desktop's file manager, not waited for.
    bool Store(void* page) override;
};

template <std::int32_t Id>
class AVGCCStatic final : public AVGCCStaticBody {
public:
    AVGCCStatic() : AVGCCStaticBody(Id) {}
};

template <std::int32_t Id>
class AVGCCSysLink final : public AVGCCSysLinkBody {
public:
    AVGCCSysLink() : AVGCCSysLinkBody(Id) {}
};
