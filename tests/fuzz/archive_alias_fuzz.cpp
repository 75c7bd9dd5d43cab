// The "alias" member of an archive the player's configuration adds, from
// arbitrary bytes: the harness packs the input as that member, beside a
// fixed "hello.txt", into an archive file, and reads the alias as the game
// does. An alias the game accepts is mounted as the game mounts it (on a
// stream manager of the input's own) and must lead to "hello.txt"; an alias
// that is accepted but reaches nothing aborts.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/archive_creator.h"
#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "game/added_archives.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace archive_alias_fuzz {

// An alias is at most 255 bytes; past a little more every input is refused
// the same way.
constexpr std::size_t kLargestAlias = 4 * 1024;
constexpr char kHello[] = "hi there";

[[noreturn]] void Fail(const char* what) { FuzzFail("archive_alias_fuzz", what); }

// The archive, under a name of its own: the game's archive cache keeps
// archives by path.
std::string WriteArchive(const std::uint8_t* data, std::size_t size) {
    static std::uint64_t count = 0;
    auto archive = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
    creator->Begin(archive.Get(), nullptr, 0);
    creator->AddMemory("alias", data, static_cast<std::uint32_t>(size), kArchiveModeByExtension);
    creator->AddMemory("hello.txt", kHello, sizeof kHello - 1, kArchiveModeByExtension);
    if (creator->Finish(nullptr) != S_OK) Fail("the archive cannot be made");
    std::vector<char> bytes(archive->GetSize());
    archive->Seek(0);
    archive->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::string path = FuzzWorkFolder() + "/added" + std::to_string(count++) + ".kac";
    if (!WriteWholeFile(path, bytes.data(), bytes.size())) Fail("the archive cannot be written to the work folder");
    return path;
}

std::string ReadAll(IKStream* stream) {
    std::string text(stream->GetSize(), '\0');
    text.resize(stream->Read(text.data(), static_cast<std::uint32_t>(text.size())));
    return text;
}

}  // namespace archive_alias_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace archive_alias_fuzz;
    StartEngineForFuzzing();
    MakeFuzzWorkFolder("archive_alias_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive_alias_fuzz;
    if (size > kLargestAlias) return 0;
    const std::string archive = WriteArchive(data, size);
    const std::string alias = ReadArchiveAlias(archive);
    if (!alias.empty()) {
        auto streams = ref_ptr<KLibStreamMng>::New();
        streams->AddArchive(alias.c_str(), archive.c_str());
        IKStream* raw = nullptr;
        if (FAILED(streams->Open((alias + "/hello.txt").c_str(), &raw)) || !raw)
            Fail("an alias the game accepts leads nowhere");
        ref_ptr<IKStream> hello;
        hello.ResetCom(raw);
        raw->Release();
        if (ReadAll(hello.Get()) != kHello) Fail("an alias leads to another member");
    }
    std::error_code ignored;
    std::filesystem::remove(archive, ignored);
    return 0;
}
