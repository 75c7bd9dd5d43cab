/*
 * Turns virtual paths into streams. Open and Query refuse paths that could leave their folders,
 * then Resolve takes the path one component at a time: a mounted first component sends the rest to
 * its targets, and the first file met is either the result or an archive that holds the rest as a
 * member. Archive readers are cached by real path and shared between calls. The mount table has
 * its own lock, and the cache is made once, at the first resolution.
 */
#include "data/stream_mng.h"

#include <optional>
#include <utility>

#include "data/file_stream.h"
#include "data/stream_mng_path.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/text/cp932.h"
#include "platform/files/folder_entries.h"

namespace {

// The cache's per-entry value that it does not use.
constexpr std::uint32_t kArchiveCacheTag = 5;

// Asks the interface manager for the object and builds the concrete class directly when there is
// no manager or it cannot deliver, so callers get an object either way.
template <class T, class Concrete>
ref_ptr<T> CreateThroughManager(const CLSID& clsid) {
    ref_ptr<T> object;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (mng && SUCCEEDED(mng->CreateInstance(clsid, object.GetOutAddress())) && object.IsValid()) return object;
    object.ResetCom(new Concrete());
    return object;
}

template <class T>
void HandOut(const ref_ptr<T>& object, T** out) {
    // Gives the caller a reference of its own, which outlives the local ref_ptr. A null out means
    // that just the result code is wanted.
    if (!out) return;
    *out = object.Get();
    (*out)->AddRef();
}

// a to z compared without case, double-byte characters exactly.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The second byte of a Shift-JIS character can have the value of a letter from a to z;
        // folding it would make two different characters equal.
        if (platform::IsLeadByte(static_cast<unsigned char>(a[i]))) {
            if (a[i] != b[i] || (i + 1 < a.size() && a[i + 1] != b[i + 1])) return false;
            ++i;
            continue;
        }
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

struct DiskEntry {
    platform::EntryKind kind;
    std::string name;  // as it is on disk
};

// The exact name first; when missing, the first entry in byte order whose
// name differs only in the case of a to z, as Windows finds names.
DiskEntry LookUpEntry(const std::string& folder, const std::string& name) {
    const platform::EntryKind exact = platform::GetEntryKind(folder + name);
    if (exact != platform::EntryKind::Missing || name.empty()) return {exact, name};
    const auto entries = platform::ListFolder(folder);
    if (!entries) return {platform::EntryKind::Missing, name};
    const platform::FolderEntry* best = nullptr;
    for (const platform::FolderEntry& entry : *entries) {
        if (!entry.convertible || !SameNameIgnoringCase(entry.name, name)) continue;
        // If "README" is asked for and the folder holds "readme" and "Readme", the result is
        // "Readme", because "R" sorts before "r". The order in which the folder is listed does not
        // matter.
        if (!best || entry.name < best->name) best = &entry;
    }
    if (!best) return {platform::EntryKind::Missing, name};
    return {best->kind, best->name};
}

}  // namespace

void KLibStreamMng::EnsureArchiveCache() {
    // Threads that resolve their first paths at the same time share one cache; the others wait
    // here until it is ready.
    std::call_once(m_cacheMade, [this] {
        m_cache = CreateThroughManager<IKIfCash1, KLibIfCash>(CLSID_KLibIfCash);
        m_cache->SetLimit(kArchiveCacheBudget);
    });
}

HRESULT KLibStreamMng::Open(const char* path, IKStream** out) {
    // The containment check has to be made here: Resolve does not repeat it, since it also serves
    // mount targets and the engine's own paths, which may be absolute.
    if (!path || !IsContainedVirtualPath(path)) return E_FAIL;
    return (Resolve(path, out, true) & kStreamMngOpenedBit) ? S_OK : E_FAIL;
}

std::int32_t KLibStreamMng::Query(const char* path) {
    if (!path || !IsContainedVirtualPath(path)) return kStreamMngFailed;
    // Even without an out pointer, Resolve opens the file or member, so a query can also add an
    // archive to the cache.
    return Resolve(path, nullptr, true);
}

HRESULT KLibStreamMng::Mount(const char* folder, const char* target) {
    if (!folder || !target) return E_FAIL;
    std::string key = folder;
    NormalizeVirtualPath(key);
    {
        std::unique_lock lock(m_mountMutex);
        // The lock ends with this block because AddArchive takes the same mutex, which a thread
        // must not lock twice.
        m_mounts[key].clear();
    }
    return AddArchive(folder, target);
}

HRESULT KLibStreamMng::OpenArchive(const char* path, IKArchive** out) {
    if (!out) return E_FAIL;
    IKStream* raw = nullptr;
    if (FAILED(Open(path, &raw)) || !raw) return E_FAIL;
    ref_ptr<IKStream> stream;
    stream.ResetCom(raw);
    // ResetCom took a reference of its own, so the one that Open handed out is given back.
    raw->Release();
    ref_ptr<IKArchive> archive = CreateThroughManager<IKArchive, KLibArchive>(CLSID_KLibArchive);
    if (FAILED(archive->Open(stream.Get()))) return E_FAIL;
    HandOut(archive, out);
    return S_OK;
}

HRESULT KLibStreamMng::AddArchive(const char* folder, const char* target) {
    if (!folder || !target) return E_FAIL;
    std::string key = folder;
    // Resolve looks a folder up as a single component without its "/", so the name must be given
    // without a trailing separator.
    NormalizeVirtualPath(key);
    // The ending "/" lets ResolveMounted simply join strings: target "pack.dat" is stored as
    // "pack.dat/", and with the remainder "img/a.png" it gives "pack.dat/img/a.png".
    std::string normalisedTarget = std::string(target) + "/";
    NormalizeVirtualPath(normalisedTarget);
    std::unique_lock lock(m_mountMutex);
    m_mounts[key].push_back(std::move(normalisedTarget));
    return S_OK;
}

std::vector<std::string> KLibStreamMng::MountTargets(const std::string& folder) const {
    std::shared_lock lock(m_mountMutex);
    const auto found = m_mounts.find(folder);
    // Returns a copy, so that the lock is not held while the targets are resolved and files are
    // opened.
    return found == m_mounts.end() ? std::vector<std::string>() : found->second;
}

// For "data/pack.dat/a.png" with no mount, "data" is a folder and realPath becomes "data\";
// "pack.dat" is a file, so it is opened and "a.png" becomes the member name.
std::int32_t KLibStreamMng::Resolve(const char* path, IKStream** out, bool mountsInUse) {
    EnsureArchiveCache();
    std::string remainder = WorkingVirtualPath(path ? path : "");
    std::string realPath;
    std::string component;
    bool first = true;
    while (SplitFirstPathComponent(remainder, component)) {
        bool isFolder = false;
        if (!component.empty() && component.back() == '/') {
            component.pop_back();
            isFolder = true;
        }
        // A virtual folder counts just as the first component and with a "/" after it. Targets are
        // resolved with mountsInUse false, so a target that starts with a mounted name reaches the
        // real folder instead of coming back here without end.
        if (mountsInUse && first && isFolder) {
            const std::vector<std::string> targets = MountTargets(component);
            // A mounted name hides any real folder of the same name.
            if (!targets.empty()) return ResolveMounted(targets, remainder, out);
        }

        const DiskEntry entry = LookUpEntry(realPath, component);
        realPath += entry.name;
        // A missing name is walked like a folder, so a path that meets no file ends as
        // kStreamMngWalkedOut, not as a failure. A folder named without a "/" after it is tried as
        // a file.
        if (entry.kind == platform::EntryKind::Missing ||
            (entry.kind == platform::EntryKind::Folder && isFolder)) {
            realPath += '\\';
            first = false;
            continue;
        }

        auto file = ref_ptr<KLibFileStream>::New();
        if (!file->Open(realPath.c_str(), "rb")) return kStreamMngFailed;
        // A file followed by "/" is treated as an archive even when nothing comes after it; the
        // member name is then empty.
        if (!isFolder && remainder.empty()) {
            HandOut<IKStream>(file, out);
            return kStreamMngFile;
        }
        return OpenMember(realPath, file, remainder, out);
    }
    return kStreamMngWalkedOut;
}

std::int32_t KLibStreamMng::ResolveMounted(const std::vector<std::string>& targets, const std::string& remainder,
                                           IKStream** out) {
    for (const std::string& target : targets) {
        const std::int32_t result = Resolve((target + remainder).c_str(), out, false);
        // The first target that opens wins. A target whose path ran out counts as a miss like a
        // failed one, so the next is tried.
        if (result & kStreamMngOpenedBit) return result;
    }
    return kStreamMngFailed;
}

ref_ptr<IKArchive> KLibStreamMng::CachedArchive(const std::string& realPath) {
    ref_ptr<IKArchive> archive;
    IUnknown* found = nullptr;
    if (SUCCEEDED(m_cache->Find(realPath.c_str(), &found)) && found) {
        // The cast relies on OpenMember adding nothing but IKArchive objects to this cache.
        archive.ResetCom(static_cast<IKArchive*>(found));
        found->Release();
    }
    return archive;
}

// The file met before the path ended is an archive; the rest of the path
// names the member. Components after an archive are never walked further.
std::int32_t KLibStreamMng::OpenMember(const std::string& realPath, ref_ptr<IKStream> file,
                                       const std::string& member, IKStream** out) {
    ref_ptr<IKArchive> archive = CachedArchive(realPath);
    const bool added = !archive;
    if (added) {
        archive = CreateThroughManager<IKArchive, KLibArchive>(CLSID_KLibArchive);
        if (FAILED(archive->Open(file.Get()))) return kStreamMngFailed;
        // Added after a successful open, so a file that failed to open as an archive is tried
        // afresh next time.
        m_cache->Add(realPath.c_str(), archive.Get(), 1, kArchiveCacheTag);
    }
    file.Reset();  // on a hit, opened only to be let go

    IKStream* raw = nullptr;
    const HRESULT opened = archive->OpenMember(member.c_str(), &raw);
    archive.Reset();
    // The addition's own trim could not count the new reader while it was in
    // use here; now only the cache holds it.
    if (added) m_cache->Trim();
    // Tested after the trim, so that a newly added reader is counted even when the member does not
    // open.
    if (FAILED(opened) || !raw) return kStreamMngFailed;
    if (out) {
        *out = raw;
    } else {
        raw->Release();
    }
    return kStreamMngMember;
}

ref_ptr<IKStream> OpenStreamByPath(const char* path) {
    ref_ptr<IKStream> stream;
    IKStreamMng* mng = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
    if (!mng) return stream;
    IKStream* raw = nullptr;
    if (FAILED(mng->Open(path, &raw)) || !raw) return stream;
    stream.ResetCom(raw);
    raw->Release();
    return stream;
}
