// The table export: the project tree and every script of the project packed
// into one version-1.10 resource archive in the engine's binary forms.
#include <string>
#include <utility>
#include <vector>

#include "data/atomic_file_stream.h"
#include "data/archive_creator.h"
#include "data/csv_read.h"
#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "scenario/scenario.h"

namespace {

struct ExportedTable {
    std::string name;
    ref_ptr<KLibMemStream> image;
};

// The script's binary table, read from where the player reads its scripts;
// a script that does not open is an empty table.
ref_ptr<KLibMemStream> ScriptImage(const std::string& name) {
    ref_ptr<KLibCsvRead> table(ptr_holder<KLibCsvRead>(new KLibCsvRead()));
    const std::string base = "scenario/" + name;
    if (!table->Open((base + ".csv").c_str())) table->Open((base + ".bcs").c_str());
    ref_ptr<KLibMemStream> image = ref_ptr<KLibMemStream>::New();
    if (!table->WriteBinary(image.Get())) image.Reset();
    return image;
}

// One record per element of "project/files" in array order; none when the
// entry is missing or not a string array. False when a table does not code.
bool CollectScriptImages(IKCDBNode* project, std::vector<ExportedTable>& tables) {
    IKCDBData* files = project->GetData("project/files");
    if (!files || files->GetType() != CDB_TYPE_STRING_ARRAY) return true;
    auto* names = static_cast<IKCDBDataStringArray*>(files);
    for (std::int32_t i = 0; i < names->GetCount(); ++i) {
        const char* name = names->Get(i);
        // An archive member needs a name; an empty entry names no script.
        if (!name || !*name) continue;
        ExportedTable table{name, ScriptImage(name)};
        if (!table.image) return false;
        tables.push_back(std::move(table));
    }
    return true;
}

ref_ptr<IKArchiveCreator> NewArchiveCreator() {
    ref_ptr<IKArchiveCreator> creator;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibArchiveCreator110, creator.GetOutAddress())) ||
        !creator.IsValid())
        creator.Reset();
    return creator;
}

bool AddMember(IKArchiveCreator& creator, const char* name, KLibMemStream& image) {
    image.Seek(0);
    return SUCCEEDED(creator.AddMember(name, &image, kArchiveModeByExtension));
}

}  // namespace

HRESULT KLibScenario::ExportTables(const char* path) {
    if (!path || !*path || !m_project) return E_FAIL;
    ref_ptr<KLibMemStream> projectImage = ref_ptr<KLibMemStream>::New();
    if (m_project->Save(projectImage.Get()) == 0) return E_FAIL;
    std::vector<ExportedTable> tables;
    if (!CollectScriptImages(m_project.Get(), tables)) return E_FAIL;

    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator();
    if (!creator) return E_FAIL;
    // Written beside the target and put in place whole, so a failure leaves
    // no half archive under the name.
    const ref_ptr<KLibAtomicFileStream> output = ref_ptr<KLibAtomicFileStream>::New();
    if (!output->Open(path) || FAILED(creator->Begin(output.Get(), nullptr, 0))) return E_FAIL;
    bool complete = AddMember(*creator, "tabledata", *projectImage);
    for (ExportedTable& table : tables) {
        complete = complete && AddMember(*creator, table.name.c_str(), *table.image);
    }
    complete = complete && SUCCEEDED(creator->Finish(nullptr));
    creator.Reset();
    if (!complete || !output->Commit()) return E_FAIL;
    return S_OK;
}
