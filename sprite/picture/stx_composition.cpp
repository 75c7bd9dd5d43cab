// KLibStxFile::GetData: the body and face frames of one cloth and face.
#include <cstring>
#include <string_view>

#include "data/cdb_node.h"
#include "image/bg_helpers.h"
#include "kernel/string_util.h"
#include "sprite/picture/stx_file.h"

namespace {

constexpr char kFaceOnly[] = "$faceonly$";
constexpr HRESULT kStxCompositionFailed = E_FAIL;
constexpr HRESULT kStxMissingMarkedCloth = 1;

bool HasPixels(const ref_ptr<IKBg>& picture) { return picture && picture->GetPixels(); }

// The string array at the path, or null when there is none of that kind.
IKCDBDataStringArray* StringArrayAt(IKCDBNode& info, const std::string& path) {
    IKCDBData* data = info.GetData(path.c_str());
    if (!data || data->GetType() != CDB_TYPE_STRING_ARRAY) return nullptr;
    return static_cast<IKCDBDataStringArray*>(data);
}

// Draws `picture` onto `target` at (x, y), opaque, normal mode; nothing when
// either is empty.
void Stamp(const ref_ptr<IKBg>& target, const ref_ptr<IKBg>& picture, std::int64_t x, std::int64_t y) {
    if (!HasPixels(target) || !HasPixels(picture)) return;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
    target->Blt(picture.Get(), static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 255, nullptr, nullptr,
                nullptr, 0);
}

std::string FaceOptionOf(IKCDBNode& info, const char* firstLayer) {
    IKCDBNode* node = info.FindNode(FormatString("LayerInfo/%s/0", firstLayer).c_str());
    if (!node) return "";
    IKCDBData* option = node->GetData("option");
    if (!option || option->GetType() != CDB_TYPE_STRING) return "";
    const char* text = static_cast<IKCDBDataString*>(option)->Get();
    return text ? text : "";
}

// A copy of the body with the first frame drawn where it lies.
ref_ptr<IKBg> MergedBody(const KLibStxData& data) {
    ref_ptr<IKBg> body;
    if (!HasPixels(data.body) || FAILED(NewBg(body))) return ref_ptr<IKBg>();
    body->CopyFrom(data.body.Get());
    const KLibStxFaceLayer& first = data.faces.front();
    Stamp(body, first.picture, static_cast<std::int64_t>(first.rect.left) - data.bodyRect.left,
          static_cast<std::int64_t>(first.rect.top) - data.bodyRect.top);
    return body;
}

// Each frame as a patch of its rectangle with the body under it.
void PrecomposeFrames(KLibStxData& data) {
    for (KLibStxFaceLayer& frame : data.faces) {
        if (!HasPixels(frame.picture)) continue;
        ref_ptr<IKBg> patch;
        if (!CreateLayerPicture(patch, frame.rect, true)) {
            frame.picture.Reset();
            continue;
        }
        Stamp(patch, data.body, static_cast<std::int64_t>(data.bodyRect.left) - frame.rect.left,
              static_cast<std::int64_t>(data.bodyRect.top) - frame.rect.top);
        Stamp(patch, frame.picture, 0, 0);
        frame.picture = patch;
    }
}

}  // namespace

KLibStxFaceLayer KLibStxFile::LoadCompositionLayer(const char* name) {
    KLibStxFaceLayer layer;
    IKBg* picture = nullptr;
    LoadLayers(name, 0, &picture, &layer.rect);
    if (picture) {
        layer.picture.ResetCom(picture);
        picture->Release();
    }
    // A layer whose rectangle is no usable size counts as not loaded.
    const std::int64_t width = static_cast<std::int64_t>(layer.rect.right) - layer.rect.left;
    const std::int64_t height = static_cast<std::int64_t>(layer.rect.bottom) - layer.rect.top;
    if (!HasPixels(layer.picture) || width < 1 || height < 1 || width > kStxLargestSide || height > kStxLargestSide)
        layer.picture.Reset();
    return layer;
}

HRESULT KLibStxFile::GetData(const char* cloth, std::int32_t face, KLibStxData* out, bool merge) {
    if (!m_info || !m_archive || !cloth || !out) return kStxCompositionFailed;
    const std::string_view clothName(cloth);
    const bool marked = !clothName.empty() && clothName.back() == '#';
    const bool faceOnly = clothName == kFaceOnly;

    KLibStxData data;
    data.rect = m_rect;

    IKCDBData* baseValue = m_info->GetData(FormatString("StxInfo/face/%d", face).c_str());
    if (!baseValue || baseValue->GetType() != CDB_TYPE_LONG) return kStxCompositionFailed;
    const std::int32_t base = static_cast<IKCDBDataLong*>(baseValue)->Get();

    if (IKCDBDataStringArray* body = StringArrayAt(*m_info, FormatString("StxInfo/base/%d/cloth/%s", base, cloth))) {
        KLibStxFaceLayer layer = LoadCompositionLayer(body->Get(0));
        data.body = layer.picture;
        data.bodyRect = layer.rect;
    } else if (marked) {
        return kStxMissingMarkedCloth;
    } else if (!faceOnly) {
        return kStxCompositionFailed;
    }

    IKCDBDataStringArray* frames = StringArrayAt(*m_info, FormatString("StxInfo/base/%d/face/%d", base, face));
    if (!frames) return kStxCompositionFailed;
    const std::int32_t frameCount = frames->GetCount();
    if (frameCount > 0) data.faceOption = FaceOptionOf(*m_info, frames->Get(0));
    for (std::int32_t i = 0; i < frameCount; ++i) {
        // Copied: loading a layer may not touch the array, but the text is
        // the tree's.
        const std::string layerName = frames->Get(i);
        data.faces.push_back(LoadCompositionLayer(layerName.c_str()));
    }

    // Looked up and not applied: no file format gives it a meaning.
    m_info->GetData(FormatString("StxInfo/base/%d/clothmask/%s", base, cloth).c_str());

    if (faceOnly) {
        data.body.Reset();
        if (!data.faces.empty() && HasPixels(data.faces.front().picture)) {
            ref_ptr<IKBg> body;
            if (CreateLayerPicture(body, data.faces.front().rect, true)) {
                Stamp(body, data.faces.front().picture, 0, 0);
                data.body = body;
            }
        }
    } else if (!marked && !data.faces.empty()) {
        if (merge || data.faces.size() == 1) {
            data.body = MergedBody(data);
            data.faces.clear();
        } else {
            PrecomposeFrames(data);
        }
    }
    *out = data;
    return S_OK;
}
