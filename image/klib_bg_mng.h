// KLibBgMng: the picture load manager behind IKBgMng (image/bg_mng.h).
//
// Names reach files only through the virtual file system's checked open
// (OpenStreamByPath, which refuses ".." and absolute paths); a name is never
// a format: it is passed to the error box and the debug trace as an
// argument. The manager has no lock of its own: the shared cache locks each
// of its operations, so loads may run on the main thread and on a worker at
// once (two threads loading one name may both decode it; one entry stays).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/bg_mng.h"
#include "kernel/if_cash.h"
#include "kernel/ref_ptr.h"

struct IKBgLoader;

class KLibBgMng final : public KLibCounted<IKBgMng> {
public:
    // The byte limit every manager gives the shared cache.
    static constexpr std::uint32_t kCashLimit = 40000000;
    // The cache flag the game passes.
    static constexpr std::int32_t kCacheFlag = 5;

    // Takes the cache published under IID_IKIfCash1, or makes and publishes
    // one, and sets its limit to kCashLimit.
    KLibBgMng();
    // Waits for the decodes LoadAhead started that no load took.
    ~KLibBgMng() override;

    // Starts decoding the plain picture `name` on a worker, so that its next
    // load by name (same name, same base path) waits only for what is left
    // of the decode instead of doing all of it. The file is looked up and
    // opened here, on the calling thread; composites, names already cached
    // or under way, extensions outside the table and files that do not open
    // under their own extension are left to the load as they are. Nothing
    // is shown from the worker: a decode that fails there leaves the load to
    // open and decode the file in place, which reports the failure as any
    // load does.
    void LoadAhead(const char* name);

    HRESULT LoadStreamWithCash(IKStream* stream, IKBg** out, const char* key, std::int32_t cacheFlag) override;
    HRESULT Load(const char* name, IKBg** out, std::int32_t cacheFlag) override;
    HRESULT LoadStream(IKStream* stream, IKBg** out) override;
    HRESULT LoadFile(const char* name, IKBg** out) override;
    HRESULT ClearCash() override;
    HRESULT SetCashSize(std::uint32_t bytes) override;
    HRESULT SetBasePath(const char* path) override;
    HRESULT TrimCash() override;
    HRESULT AddCash(const char* name, IKBg* picture, std::int32_t cacheFlag) override;
    HRESULT FindCash(const char* name, IKBg** out) override;

    // Stows the pixels of the pictures that only the shared cache holds
    // (KLibBg::StowPixels) and gives the heap's free pages back when any
    // was stowed; a picture found in the cache again is unstowed before it
    // is handed out. For the moments just before new large blocks are made,
    // a decode or a transition's copies, so idle pictures the cache keeps
    // for a later use do not sit resident beside them. The bytes given back.
    static std::size_t StowIdlePictures();

private:
    bool FindCached(const std::string& key, ref_ptr<IKBg>& picture);
    void EnterCached(const std::string& key, IKBg* picture, std::int32_t cacheFlag);
    // The plain name: by extension, the other extensions when it is missing.
    HRESULT LoadPlain(const std::string& name, ref_ptr<IKBg>& picture, std::int32_t cacheFlag);
    HRESULT LoadComposite(const std::string& folder, const std::string& file, std::size_t split,
                          ref_ptr<IKBg>& picture, bool mask, int depth);
    // depth: the composites this name is a part of.
    HRESULT LoadByName(const std::string& name, ref_ptr<IKBg>& picture, std::int32_t cacheFlag, int depth);

    // The picture LoadAhead decoded for the key, waited for and taken out
    // of the pending decodes; null when none was started for the key or its
    // decode failed.
    ref_ptr<IKBg> TakeDecodedAhead(const std::string& key);

    std::string m_basePath;
    ref_ptr<IKIfCash1> m_cache;
    struct AheadDecodes;
    std::unique_ptr<AheadDecodes> m_ahead;
};
