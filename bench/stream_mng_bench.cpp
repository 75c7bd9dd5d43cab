// Opening and reading game files by path through the virtual file system:
// plain files two folders deep, a stored picture member (its 10240-byte head
// enciphered) and a deflated text member of a cached archive reached through
// a mount. The anchor opens, measures, reads and closes the same bytes from a
// folder with the OS calls alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "data/archive_creator.h"
#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/ref_ptr.h"
#include "tests/data/temp_folder.h"
#include "tests/data/test_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t k4K = 4096;
constexpr std::size_t k1M = 1 << 20;

Bytes TextBytes(std::size_t n) {
    std::string text;
    for (int line = 0; text.size() < n; ++line)
        text += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\r\n";
    text.resize(n);
    return Bytes(text.begin(), text.end());
}

// The working folder with the files and the archive, made once and entered.
class Scene {
public:
    Scene() {
        EnsureInterfaceMng();
        std::filesystem::create_directories(m_folder.Path() / "a" / "b");
        TempFolder::WriteAll(m_folder.File("a/b/file4k.bin"), RandomBytes(k4K, 1));
        TempFolder::WriteAll(m_folder.File("a/b/file1m.bin"), RandomBytes(k1M, 2));
        TempFolder::WriteAll(m_folder.File("data.kac"), ArchiveBytes());
        std::filesystem::current_path(m_folder.Path());
        // Without the manager the archive paths do not open, and those
        // benchmarks report it.
        IKStreamMng* mng = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        if (mng) mng->Mount("pic", "data.kac");
    }

private:
    static Bytes ArchiveBytes() {
        auto output = ref_ptr<KLibMemStream>::New();
        ref_ptr<IKArchiveCreator> creator;
        creator.ResetCom(new KLibArchiveCreator110());
        creator->Begin(output.Get(), nullptr, 0);
        const Bytes picture = RandomBytes(k1M, 3);
        const Bytes text = TextBytes(k4K);
        creator->AddMemory("big.png", picture.data(), static_cast<std::uint32_t>(picture.size()), 0);
        creator->AddMemory("text.txt", text.data(), static_cast<std::uint32_t>(text.size()), 0);
        creator->Finish(nullptr);
        Bytes bytes(output->GetSize());
        output->Seek(0);
        output->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }

    TempFolder m_folder;
};

void EnsureScene() { static Scene scene; }

void OpenAndRead(benchmark::State& state, const char* path) {
    EnsureScene();
    Bytes buffer(k1M);
    std::size_t size = 0;
    for (auto _ : state) {
        ref_ptr<IKStream> stream = OpenStreamByPath(path);
        if (!stream) {
            state.SkipWithError("the path does not open");
            return;
        }
        size = stream->GetSize();
        benchmark::DoNotOptimize(stream->Read(buffer.data(), static_cast<std::uint32_t>(size)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_VfsFile4K(benchmark::State& state) { OpenAndRead(state, "a/b/file4k.bin"); }
void BM_VfsFile1M(benchmark::State& state) { OpenAndRead(state, "a/b/file1m.bin"); }
void BM_VfsStoredMember1M(benchmark::State& state) { OpenAndRead(state, "pic/big.png"); }
void BM_VfsDeflatedMember4K(benchmark::State& state) { OpenAndRead(state, "pic/text.txt"); }
BENCHMARK(BM_VfsFile4K);
BENCHMARK(BM_VfsFile1M);
BENCHMARK(BM_VfsStoredMember1M);
BENCHMARK(BM_VfsDeflatedMember4K);

void PlainRead(benchmark::State& state, const char* path) {
    EnsureScene();
    Bytes buffer(k1M);
    std::size_t size = 0;
    for (auto _ : state) {
        const int file = open(path, O_RDONLY);
        struct stat info {};
        fstat(file, &info);
        size = static_cast<std::size_t>(info.st_size);
        benchmark::DoNotOptimize(read(file, buffer.data(), size));
        close(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_AnchorFile4K(benchmark::State& state) { PlainRead(state, "a/b/file4k.bin"); }
void BM_AnchorFile1M(benchmark::State& state) { PlainRead(state, "a/b/file1m.bin"); }
BENCHMARK(BM_AnchorFile4K);
BENCHMARK(BM_AnchorFile1M);

}  // namespace
