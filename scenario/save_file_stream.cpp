#include "scenario/save_file_stream.h"

#include "data/file_stream.h"

ref_ptr<IKStream> OpenSaveFileStream(const char* path) {
    if (!path || !*path) return {};
    ref_ptr<KLibFileStream> file;
    file.ResetCom(new KLibFileStream(path, "rb"));
    if (!file->IsOpen()) return {};
    ref_ptr<IKStream> stream;
    stream.ResetCom(file.Get());
    return stream;
}
