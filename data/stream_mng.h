// The virtual file system: every resource is opened by path through one
// service. A path's first component may name a mounted virtual folder, which
// stands for its targets in the order they were added (usually archives or
// folders inside archives); otherwise the path is walked on the real file
// system from the working folder, and a file met before the path ends is
// opened as a resource archive holding the rest of the path as a member.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/stream.h"
#include "kernel/if_cash.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

// Results of a resolution.
enum StreamMngResult : std::int32_t {
    kStreamMngFailed = 0,     // a file could not be opened as needed, or no target resolved
    kStreamMngWalkedOut = 1,  // the path ran out without meeting a file
    kStreamMngFile = 2,       // a plain file opened
    kStreamMngMember = 6,     // an archive member opened (opened | member)
};
inline constexpr std::int32_t kStreamMngOpenedBit = 2;

struct IKStreamMng : IUnknown {
    // Opens a path taken from game data: S_OK with the stream, or E_FAIL.
    virtual HRESULT Open(const char* path, IKStream** out) = 0;
    // The result of resolving the path without opening anything for the caller.
    virtual std::int32_t Query(const char* path) = 0;
    // Replaces the virtual folder's targets by this one.
    virtual HRESULT Mount(const char* folder, const char* target) = 0;
    // A new, uncached archive reader over the file at the path.
    virtual HRESULT OpenArchive(const char* path, IKArchive** out) = 0;
    virtual HRESULT Reserved() = 0;
    // Appends a target (a path, given a trailing "/") to the virtual folder.
    virtual HRESULT AddArchive(const char* folder, const char* target) = 0;
};

class KLibStreamMng : public KLibCounted<IKStreamMng> {
public:
    // Archives kept open by the cache that nothing else holds.
    static constexpr std::uint32_t kArchiveCacheBudget = 20;

    KLibStreamMng() = default;
    ~KLibStreamMng() override = default;

    // Open, Query and OpenArchive take paths from game data: one that could
    // leave its folders (it starts with a separator or has a ".." component
    // once the "|" rule and normalisation have run) gives 0 or E_FAIL.
    HRESULT Open(const char* path, IKStream** out) override;
    std::int32_t Query(const char* path) override;
    HRESULT Mount(const char* folder, const char* target) override;
    HRESULT OpenArchive(const char* path, IKArchive** out) override;
    HRESULT Reserved() override { return S_OK; }
    HRESULT AddArchive(const char* folder, const char* target) override;

    // Resolves any path, absolute or not, and hands out the stream when out
    // is given: for the engine's own paths (built by it or taken from its
    // configuration) and for the mount targets. mountsInUse lets the first
    // component name a virtual folder.
    virtual std::int32_t Resolve(const char* path, IKStream** out, bool mountsInUse);

    // The folder's targets, normalised, in order.
    std::vector<std::string> MountTargets(const std::string& folder) const;
    // Null before the first resolution.
    IKIfCash1* ArchiveCacheForTesting() const { return m_cache.Get(); }

private:
    void EnsureArchiveCache();
    std::int32_t ResolveMounted(const std::vector<std::string>& targets, const std::string& remainder,
                                IKStream** out);
    std::int32_t OpenMember(const std::string& realPath, ref_ptr<IKStream> file, const std::string& member,
                            IKStream** out);
    ref_ptr<IKArchive> CachedArchive(const std::string& realPath);

    mutable std::shared_mutex m_mountMutex;  // changes happen on the main thread, reads anywhere
    std::map<std::string, std::vector<std::string>> m_mounts;
    std::once_flag m_cacheMade;
    ref_ptr<IKIfCash1> m_cache;
};

// Opens a game file by path through the published stream manager (made on
// first use); empty when it does not open.
ref_ptr<IKStream> OpenStreamByPath(const char* path);
