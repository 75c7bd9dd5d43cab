// The screen capture: the current frame as a JPEG with Exif information in
// the capture folder, "cap" + stamp + digit + ".jpg", and the shutter sound.
#include <cstdio>
#include <ctime>
#include <string>

#include "data/atomic_file_stream.h"
#include "device/display.h"
#include "device/sound.h"
#include "image/bg_codec.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/log_file.h"
#include "kernel/service_ids.h"
#include "kernel/writable_folders.h"
#include "platform/files/folders.h"
#include "platform/system/local_time.h"
#include "scenario/scenario.h"

namespace {

std::string ScreenshotText(const char* text) { return text ? text : ""; }

// The saver's option string of a "system/jpeg_quality" value; empty (the
// saver's default) for any other value.
std::string JpegQualityOptions(const std::string& quality) {
    if (quality == "economy") return "<jpeg quality=45 baseline=enable method=float sample=411>";
    if (quality == "standard") return "<jpeg quality=80 baseline=enable method=float sample=411>";
    if (quality == "fine") return "<jpeg quality=93 baseline=enable method=float sample=422>";
    if (quality == "s.fine") return "<jpeg quality=99 baseline=enable method=float sample=444>";
    return {};
}

std::string Formatted(const char* format, const std::string& value) {
    const int size = std::snprintf(nullptr, 0, format, value.c_str());
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value.c_str());
    text.resize(static_cast<std::size_t>(size));
    return text;
}

// The Exif tag: product and maker texts of the system tree, and the time.
// A double quotation mark inside a text would end its value early, so none
// is passed on.
std::string ExifOptions(IKCDBNode* system) {
    auto quoted = [](std::string value) {
        std::string kept;
        for (char c : value)
            if (c != '"') kept += c;
        return "\"" + kept + "\"";
    };
    const std::string product = ScreenshotText(system->GetString("app/productname_a"));
    std::string tag = "<exif";
    tag += " description=" + quoted(Formatted("'%s' screenshot.", product));
    tag += " maker=" + quoted(ScreenshotText(system->GetString("app/manufacture")));
    tag += " software=" + quoted(product);
    tag += " copyright=" + quoted(ScreenshotText(system->GetString("app/copyright")));
    tag += " artist=" + quoted(ScreenshotText(system->GetString("app/manufactureURL")));
    tag += " usercomment=" +
           quoted(Formatted("この画像は「%s」のスクリーンキャプチャーです。", ScreenshotText(system->GetString("app/productname"))));
    tag += " time=" + std::to_string(static_cast<long long>(std::time(nullptr)));
    return tag + ">";
}

std::string CaptureStamp() {
    const platform::LocalDateTime now = platform::LocalTimeNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d_%02d%02d%02d", now.year % 100, now.month, now.day, now.hour,
                  now.minute, now.second);
    return stamp;
}

// The capture folder with its separator; empty without a save root (nothing
// is ever written relative to the working folder).
std::string CaptureFolder() {
    KLibSpecialFolder* folders = GetCurrentSpecialFolder();
    if (!folders || folders->GetFilePath("").empty()) return {};
    const std::string folder = folders->GetScreenshotPath("");
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) return {};
    return folder;
}

}  // namespace

HRESULT KLibScenario::SaveScreenshot() {
    IKCDBNode* config = GetConfigNode();
    if (!config || !m_systemRoot || config->GetLong("system/printscreen_enable") != 1) return E_FAIL;
    const std::string folder = CaptureFolder();
    if (folder.empty()) return E_FAIL;
    const std::string stem = folder + "cap" + CaptureStamp();
    const std::string options = JpegQualityOptions(ScreenshotText(config->GetString("system/jpeg_quality"))) +
                                ExifOptions(m_systemRoot.Get());

    ref_ptr<IKBgSaver> saver;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress())) || !saver) return E_FAIL;
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    ref_ptr<IKBg> frame = klib_scenario::NewPicture();
    if (!display || !frame || FAILED(display->CaptureFrame(frame.Get()))) return E_FAIL;

    // The ten names of the second; when all are taken no capture is made and
    // no older one is replaced.
    bool written = false;
    for (int n = 0; n <= 9 && !written; ++n) {
        const std::string path = stem + std::to_string(n) + ".jpg";
        if (platform::PathExists(path)) continue;
        ref_ptr<KLibAtomicFileStream> file = ref_ptr<KLibAtomicFileStream>::New();
        if (!file->Open(path.c_str())) break;
        if (saver->Save(file.Get(), frame.Get(), options.c_str()) != kBgSaved) {
            file->Abort();
            break;
        }
        const KLibAtomicFileStream::Placement placement = file->CommitNew();
        written = placement == KLibAtomicFileStream::Placement::kPlaced;
        if (placement == KLibAtomicFileStream::Placement::kNotPlaced) break;
    }
    if (!written) return E_FAIL;
    if (IKSeMng* effects = KLibIfSingleton<IKSeMng>::Get(IID_IKSeMng)) effects->PlayFile("se/sys_shot", false, nullptr);
    return S_OK;
}
