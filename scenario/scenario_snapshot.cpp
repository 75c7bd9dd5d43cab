// Rebuilding the snapshot from a loaded save tree.
#include "image/bg_codec.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "scenario/scenario.h"

namespace {

// A copy of the tree's node at the path in a new node (empty when the tree
// has none).
ref_ptr<IKCDBNode> CopyOfNode(IKCDBNode* tree, const char* path) {
    ref_ptr<IKCDBNode> copy = klib_scenario::NewSettingsNode();
    if (IKCDBNode* source = tree->FindNode(path); source && copy) copy->Copy(source);
    return copy;
}

// A new memory stream holding the bytes of the tree's binary value at the
// path (empty when there is none), positioned at 0.
ref_ptr<KLibMemStream> StreamOfBinary(IKCDBNode* tree, const char* path) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    IKCDBData* value = tree->GetData(path);
    if (value && value->GetType() == CDB_TYPE_BINARY) {
        auto* binary = static_cast<IKCDBDataBinary*>(value);
        void* data = nullptr;
        std::uint32_t size = 0;
        if (SUCCEEDED(binary->GetData(&data, &size)) && data && size > 0) stream->Write(data, size);
    }
    stream->Seek(0);
    return stream;
}

ref_ptr<IKBgLoader> NewJpegLoader() {
    ref_ptr<IKBgLoader> loader;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibJPEGLoader, loader.GetOutAddress())) || !loader.IsValid())
        loader.Reset();
    return loader;
}

}  // namespace

bool KLibScenario::LoadSnapshot(IKCDBNode* saveTree, Snapshot& snapshot) {
    if (!saveTree) return false;
    snapshot.page = CopyOfNode(saveTree, "page");
    snapshot.sequence = CopyOfNode(saveTree, "sequence");
    snapshot.local = StreamOfBinary(saveTree, "local");

    snapshot.thumbnail = klib_scenario::NewPicture();
    ref_ptr<KLibMemStream> thumbnailBytes = StreamOfBinary(saveTree, "thumbnail");
    ref_ptr<IKBgLoader> loader = NewJpegLoader();
    if (loader && snapshot.thumbnail && loader->CanLoad(thumbnailBytes.Get()) == S_OK) {
        // The loader makes the picture; it becomes the thumbnail, which stays
        // the empty picture when the bytes cannot be decoded.
        thumbnailBytes->Seek(0);
        IKBg* loaded = nullptr;
        if (loader->Load(thumbnailBytes.Get(), &loaded, false) == S_OK && loaded) {
            snapshot.thumbnail.ResetCom(loaded);
            loaded->Release();
        }
    }

    snapshot.historyLimit = m_snapshot.historyLimit;
    return true;
}
