#include "image/klib_bg_mng.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "data/stream.h"
#include "data/stream_mng.h"
#include "image/bg.h"
#include "image/bg_codec.h"
#include "image/klib_bg.h"
#include "image/picture_name.h"
#include "kernel/error_reporter.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "platform/system/debug_output.h"
#include "platform/system/exit_hold.h"
#include "platform/system/memory_pages.h"

namespace {

constexpr char kOpenFailedText[] = "ファイルがオープンできません (%s%s%s)";
constexpr char kCanLoadFailedText[] = "ファイルが異常です CanLoad (%08x)";
constexpr char kLoadFailedText[] = "ロード失敗 Load (%08x)";
constexpr char kUnknownTypeText[] = "取り扱えないファイルタイプです (%s)";

constexpr char kDefaultExtension[] = ".png";

// Composites nest by their parts' names; a name nested deeper than this is
// taken as a plain name (which then fails to open), so a name of thousands
// of "+" cannot run the stack out.
constexpr int kDeepestComposite = 64;

struct BgLoaderEntry {
    const char* extension;
    const CLSID* clsid;
};

// Extensions compare as exact bytes: ".PNG" or ".jpeg" match no row.
constexpr BgLoaderEntry kLoadersByExtension[] = {
    {".png", &CLSID_KLibPNGLoader},
    {".jpg", &CLSID_KLibJPEGLoader},
    {".bmp", &CLSID_KLibBMPLoader},
};

// The order streams are probed in (the JPEG loader also reads JGX files).
constexpr const CLSID* kProbeOrder[] = {&CLSID_KLibPNGLoader, &CLSID_KLibBMPLoader, &CLSID_KLibJPEGLoader};

// Managers made on two threads at once must not both publish a cache.
std::mutex g_cacheMutex;

template <class T>
ref_ptr<T> Create(const CLSID& clsid) {
    ref_ptr<T> object;
    IKInterfaceMng* manager = GetInterfaceMng();
    if (!manager || FAILED(manager->CreateInstance(clsid, object.GetOutAddress()))) object.Reset();
    return object;
}

ref_ptr<IKIfCash1> SharedPictureCache() {
    std::lock_guard lock(g_cacheMutex);
    ref_ptr<IKIfCash1> cache;
    IKInterfaceMng* manager = GetInterfaceMng();
    if (!manager) return cache;
    if (SUCCEEDED(manager->QueryInstance(IID_IKIfCash1, cache.GetOutAddress())) && cache) return cache;
    cache = Create<IKIfCash1>(CLSID_KLibIfCash);
    if (!cache) return cache;
    cache->Init(0);
    manager->RegisterInstance(IID_IKIfCash1, cache.Get());
    return cache;
}

// The first loader of the probe order that accepts the stream.
ref_ptr<IKBgLoader> ProbeLoader(IKStream* stream) {
    for (const CLSID* clsid : kProbeOrder) {
        ref_ptr<IKBgLoader> loader = Create<IKBgLoader>(*clsid);
        if (loader && loader->CanLoad(stream) == S_OK) return loader;
    }
    return {};
}

unsigned ResultBits(HRESULT result) { return static_cast<unsigned>(result); }

// CanLoad, then Load; each failure shown in the error box.
HRESULT LoadWith(IKBgLoader& loader, IKStream* stream, ref_ptr<IKBg>& picture) {
    KLibBgMng::StowIdlePictures();
    const HRESULT checked = loader.CanLoad(stream);
    if (FAILED(checked)) {
        g_errorReporter.Show(kCanLoadFailedText, ResultBits(checked));
        return E_FAIL;
    }
    ref_ptr<IKBg> loaded;
    const HRESULT result = loader.Load(stream, reinterpret_cast<IKBg**>(loaded.GetOutAddress()), false);
    if (FAILED(result) || !loaded) {
        g_errorReporter.Show(kLoadFailedText, ResultBits(FAILED(result) ? result : E_FAIL));
        return E_FAIL;
    }
    picture = loaded;
    return S_OK;
}

std::uint32_t CashSizeOf(IKBg& picture) {
    std::int32_t width = 0, height = 0;
    picture.GetSize(&width, &height);
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
}

const BgLoaderEntry* EntryOf(const std::string& extension) {
    for (const BgLoaderEntry& entry : kLoadersByExtension)
        if (extension == entry.extension) return &entry;
    return nullptr;
}

ref_ptr<IKBg> NewPicture() { return Create<IKBg>(CLSID_KLibBg); }

// R keeps A's colours and takes B's alpha byte; transparent outside B.
void TakeAlpha(IKBg& result, IKBg& mask) {
    const KLibSize size = *result.GetExtent();
    const KLibSize maskSize = *mask.GetExtent();
    std::uint32_t* const* rows = result.GetLines();
    std::uint32_t* const* maskRows = mask.GetLines();
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            const std::uint32_t m = x < maskSize.width && y < maskSize.height ? maskRows[y][x] : 0u;
            rows[y][x] = (rows[y][x] & 0x00FFFFFFu) | (m & 0xFF000000u);
        }
    }
}

}  // namespace

// The decodes LoadAhead started, by the key their load will look for. A
// future made by std::async waits for its worker when it is destroyed, so a
// manager never outlives a decode it started; a decode holds the process's
// exit, so a fatal error waits for it before the archives and caches it
// reads are destroyed.
struct KLibBgMng::AheadDecodes {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::future<ref_ptr<IKBg>>>> pending;
};

KLibBgMng::KLibBgMng() : m_cache(SharedPictureCache()), m_ahead(std::make_unique<AheadDecodes>()) {
    if (m_cache) m_cache->SetLimit(kCashLimit);
}

KLibBgMng::~KLibBgMng() = default;

void KLibBgMng::LoadAhead(const char* name) {
    if (!name) return;
    const std::string text = name;
    const std::string file = text.substr(PictureFolderLength(text));
    if (FindPictureNameCharacter(file, '+') != std::string::npos ||
        FindPictureNameCharacter(file, '*') != std::string::npos)
        return;
    // The key LoadPlain enters the picture under.
    const PictureNameParts parts = SplitPictureName(text);
    std::string key = m_basePath + text;
    const std::string extension = parts.extension.empty() ? std::string(kDefaultExtension) : parts.extension;
    if (parts.extension.empty()) key += kDefaultExtension;
    if (m_cache && (m_cache->Contains((m_basePath + text).c_str()) || m_cache->Contains(key.c_str()))) return;
    {
        std::lock_guard lock(m_ahead->mutex);
        for (const auto& [pendingKey, decode] : m_ahead->pending)
            if (pendingKey == key) return;
    }
    const BgLoaderEntry* entry = EntryOf(extension);
    ref_ptr<IKBgLoader> loader = entry ? Create<IKBgLoader>(*entry->clsid) : ref_ptr<IKBgLoader>();
    if (!loader) return;
    ref_ptr<IKStream> stream = OpenStreamByPath(key.c_str());
    if (!stream) return;
    // The worker holds the only references to the loader and the stream; an
    // archive member's reads take its archive's lock, so the main thread
    // reads other members meanwhile.
    auto decode = [loader, stream]() -> ref_ptr<IKBg> {
        ref_ptr<IKBg> picture;
        if (loader->CanLoad(stream.Get()) != S_OK) return picture;
        if (FAILED(loader->Load(stream.Get(), reinterpret_cast<IKBg**>(picture.GetOutAddress()), false)))
            picture.Reset();
        return picture;
    };
    std::future<ref_ptr<IKBg>> result;
    try {
        result = std::async(std::launch::async, platform::HoldExitDuring(std::move(decode)));
    } catch (const std::system_error&) {
        return;  // no thread to be had: the load decodes in place
    }
    std::lock_guard lock(m_ahead->mutex);
    m_ahead->pending.emplace_back(key, std::move(result));
}

ref_ptr<IKBg> KLibBgMng::TakeDecodedAhead(const std::string& key) {
    std::future<ref_ptr<IKBg>> decode;
    {
        std::lock_guard lock(m_ahead->mutex);
        auto& pending = m_ahead->pending;
        const auto found = std::find_if(pending.begin(), pending.end(),
                                        [&key](const auto& entry) { return entry.first == key; });
        if (found == pending.end()) return {};
        decode = std::move(found->second);
        pending.erase(found);
    }
    try {
        return decode.get();
    } catch (...) {
        return {};  // the load decodes in place and reports what fails
    }
}

bool KLibBgMng::FindCached(const std::string& key, ref_ptr<IKBg>& picture) {
    if (!m_cache) return false;
    ref_ptr<IKBg> found;
    if (m_cache->Find(key.c_str(), reinterpret_cast<IUnknown**>(found.GetOutAddress())) != S_OK || !found)
        return false;
    // The cache may have stowed it while it held it alone; a block that
    // cannot be made again leaves an empty picture, as a failed load would.
    IKBg& held = *found.Get();
    if (typeid(held) == typeid(KLibBg)) static_cast<KLibBg&>(held).UnstowPixels();
    picture = found;
    return true;
}

std::size_t KLibBgMng::StowIdlePictures() {
    IKInterfaceMng* manager = GetInterfaceMng();
    ref_ptr<IKIfCash1> cache;
    if (!manager || FAILED(manager->QueryInstance(IID_IKIfCash1, cache.GetOutAddress())) || !cache) return 0;
    std::size_t stowed = 0;
    cache->VisitObjects(
        [](IUnknown* object, void* context) {
            if (typeid(*object) != typeid(KLibBg)) return;
            auto* picture = static_cast<KLibBg*>(object);
            if (picture->PixelsStowed()) return;
            // Held by the cache alone; with the cache's lock held no one
            // can find it meanwhile, and a release back to one frees nothing.
            object->AddRef();
            if (object->Release() != 1) return;
            std::int32_t width = 0, height = 0;
            picture->GetSize(&width, &height);
            if (picture->StowPixels())
                *static_cast<std::size_t*>(context) += static_cast<std::size_t>(width) * height * 4;
        },
        &stowed);
    if (stowed > 0) platform::GiveBackFreeHeapPages();
    return stowed;
}

void KLibBgMng::EnterCached(const std::string& key, IKBg* picture, std::int32_t cacheFlag) {
    if (m_cache) m_cache->Add(key.c_str(), picture, CashSizeOf(*picture), static_cast<std::uint32_t>(cacheFlag));
}

HRESULT KLibBgMng::LoadStreamWithCash(IKStream* stream, IKBg** out, const char* key, std::int32_t cacheFlag) {
    if (!stream || !out) return E_FAIL;
    TrimCash();
    const std::string cacheKey = key ? key : "";
    ref_ptr<IKBg> picture;
    if (!FindCached(cacheKey, picture)) {
        ref_ptr<IKBgLoader> loader = ProbeLoader(stream);
        if (!loader) return E_FAIL;
        if (LoadWith(*loader, stream, picture) != S_OK) return E_FAIL;
        EnterCached(cacheKey, picture.Get(), cacheFlag);
    }
    return picture.CopyTo(out);
}

HRESULT KLibBgMng::LoadStream(IKStream* stream, IKBg** out) {
    if (!stream || !out) return E_FAIL;
    ref_ptr<IKBgLoader> loader = ProbeLoader(stream);
    if (!loader) return E_FAIL;
    // The probe has just accepted the stream: straight to Load.
    ref_ptr<IKBg> picture;
    const HRESULT result = loader->Load(stream, reinterpret_cast<IKBg**>(picture.GetOutAddress()), false);
    if (FAILED(result) || !picture) {
        g_errorReporter.Show(kLoadFailedText, ResultBits(FAILED(result) ? result : E_FAIL));
        return E_FAIL;
    }
    return picture.CopyTo(out);
}

HRESULT KLibBgMng::LoadFile(const char* name, IKBg** out) {
    if (!name || !out) return E_FAIL;
    ref_ptr<IKStream> stream = OpenStreamByPath((m_basePath + name).c_str());
    if (!stream) return E_FAIL;
    return LoadStream(stream.Get(), out);
}

HRESULT KLibBgMng::Load(const char* name, IKBg** out, std::int32_t cacheFlag) {
    if (!name || !out) return E_FAIL;
    ref_ptr<IKBg> picture;
    if (LoadByName(name, picture, cacheFlag, 0) != S_OK) return E_FAIL;
    return picture.CopyTo(out);
}

HRESULT KLibBgMng::LoadByName(const std::string& name, ref_ptr<IKBg>& picture, std::int32_t cacheFlag,
                              int depth) {
    // Every load by name trims first, a composite's parts included.
    TrimCash();
    if (FindCached(m_basePath + name, picture)) return S_OK;
    if (depth >= kDeepestComposite) return LoadPlain(name, picture, cacheFlag);
    const std::size_t folderLength = PictureFolderLength(name);
    const std::string folder = name.substr(0, folderLength);
    const std::string file = name.substr(folderLength);
    const std::size_t plus = FindPictureNameCharacter(file, '+');
    if (plus != std::string::npos) return LoadComposite(folder, file, plus, picture, false, depth + 1);
    const std::size_t star = FindPictureNameCharacter(file, '*');
    // A mask composite whose parts do not load is tried as a plain name.
    if (star != std::string::npos && LoadComposite(folder, file, star, picture, true, depth + 1) == S_OK)
        return S_OK;
    return LoadPlain(name, picture, cacheFlag);
}

HRESULT KLibBgMng::LoadComposite(const std::string& folder, const std::string& file, std::size_t split,
                                 ref_ptr<IKBg>& picture, bool mask, int depth) {
    // Each part is a cached load by name of its own, and may be a composite.
    ref_ptr<IKBg> first;
    ref_ptr<IKBg> second;
    if (LoadByName(folder + file.substr(0, split), first, kCacheFlag, depth) != S_OK) return E_FAIL;
    if (LoadByName(folder + file.substr(split + 1), second, kCacheFlag, depth) != S_OK) return E_FAIL;
    ref_ptr<IKBg> result = NewPicture();
    if (!result || FAILED(result->CopyFrom(first.Get()))) return E_FAIL;
    if (mask) {
        result->SetAlpha(true);
        TakeAlpha(*result, *second);
    } else if (FAILED(result->Blt(second.Get(), 0, 0, 255, nullptr, nullptr, nullptr, kBltNormal))) {
        return E_FAIL;
    }
    picture = result;
    return S_OK;
}

HRESULT KLibBgMng::LoadPlain(const std::string& name, ref_ptr<IKBg>& picture, std::int32_t cacheFlag) {
    const PictureNameParts parts = SplitPictureName(name);
    std::string key = m_basePath + name;
    std::string extension = parts.extension;
    if (extension.empty()) {
        // Looked up under the key it is entered under, so a name without
        // extension is found again.
        extension = kDefaultExtension;
        key += kDefaultExtension;
        if (FindCached(key, picture)) return S_OK;
    }
    if (ref_ptr<IKBg> decoded = TakeDecodedAhead(key)) {
        EnterCached(key, decoded.Get(), cacheFlag);
        picture = decoded;
        return S_OK;
    }
    const BgLoaderEntry* entry = EntryOf(extension);
    ref_ptr<IKBgLoader> loader;
    if (entry) loader = Create<IKBgLoader>(*entry->clsid);
    if (!loader) {
        platform::WriteDebugOutput(FormatString(kUnknownTypeText, name.c_str()));
        return E_FAIL;
    }
    ref_ptr<IKStream> stream = OpenStreamByPath(key.c_str());
    for (const BgLoaderEntry& other : kLoadersByExtension) {
        if (stream) break;
        if (&other == entry) continue;
        ref_ptr<IKBgLoader> candidate = Create<IKBgLoader>(*other.clsid);
        if (!candidate) continue;
        const std::string path = m_basePath + parts.drive + parts.folder + parts.base + other.extension;
        stream = OpenStreamByPath(path.c_str());
        if (stream) loader = candidate;
    }
    if (!stream) {
        g_errorReporter.Show(kOpenFailedText, parts.drive.c_str(), parts.folder.c_str(), parts.base.c_str());
        return E_FAIL;
    }
    ref_ptr<IKBg> loaded;
    if (LoadWith(*loader, stream.Get(), loaded) != S_OK) return E_FAIL;
    EnterCached(key, loaded.Get(), cacheFlag);
    picture = loaded;
    return S_OK;
}

HRESULT KLibBgMng::ClearCash() {
    if (m_cache) m_cache->Reset();
    return S_OK;
}

HRESULT KLibBgMng::SetCashSize(std::uint32_t bytes) {
    if (m_cache) m_cache->SetLimit(bytes);
    return S_OK;
}

HRESULT KLibBgMng::SetBasePath(const char* path) {
    m_basePath = path ? path : "";
    return S_OK;
}

HRESULT KLibBgMng::TrimCash() {
    if (m_cache) m_cache->Trim();
    return S_OK;
}

HRESULT KLibBgMng::AddCash(const char* name, IKBg* picture, std::int32_t cacheFlag) {
    if (!picture) return E_FAIL;
    EnterCached(name ? name : "", picture, cacheFlag);
    return S_OK;
}

HRESULT KLibBgMng::FindCash(const char* name, IKBg** out) {
    if (!out) return E_FAIL;
    ref_ptr<IKBg> picture;
    if (!FindCached(name ? name : "", picture)) return E_FAIL;
    return picture.CopyTo(out);
}
