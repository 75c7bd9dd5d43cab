#include "scenario/save_file_stream.h"

#include <cstring>
#include <string>

#include "data/file_stream.h"
#include "kernel/save_folders.h"
#include "platform/files/folders.h"

namespace {

constexpr std::size_t kLongestOutsidePath = 2048;

bool LiesDirectlyInSaveFolder(const std::string& canonical) {
    const std::size_t slash = canonical.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    const std::string parent = canonical.substr(0, slash);
    for (const std::string& folder : {GetSaveFolder(kNormalSaveListId, false), GetQuickSaveFolder(false),
                                      GetAutoSaveFolder(false)}) {
        if (!folder.empty() && platform::CanonicalOsPath(folder) == parent) return true;
    }
    return false;
}

// The OS's name is UTF-8 here: only its last four bytes are compared.
bool HasSaveExtension(const std::string& name) {
    if (name.size() < 5) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail == ".sav";
}

}  // namespace

ref_ptr<IKStream> OpenSaveFileStream(const char* path) {
    if (!path || !*path) return {};
    ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
    if (!file->OpenRegular(path)) return {};
    ref_ptr<IKStream> stream;
    stream.ResetCom(file.Get());
    return stream;
}

ref_ptr<IKStream> OpenOutsideSaveFileStream(const char* path) {
    if (!path || !*path || std::strlen(path) > kLongestOutsidePath) return {};
    const std::string canonical = platform::CanonicalOsPath(path);
    if (canonical.empty() || !LiesDirectlyInSaveFolder(canonical)) return {};
    if (!HasSaveExtension(canonical)) return {};
    // The path checked is the one opened: the name as given could lead
    // elsewhere by now (a link swapped), and a device or a FIFO in the
    // folder is refused without being opened.
    ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
    if (!file->OpenCheckedRegular(canonical, path)) return {};
    ref_ptr<IKStream> stream;
    stream.ResetCom(file.Get());
    return stream;
}
