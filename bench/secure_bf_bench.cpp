// Blowfish: the engine's cipher against OpenSSL's, serial and split four ways
// through the same ParallelInvoke. OpenSSL reads block halves big-endian, so
// its ciphertext differs while the work is the same.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "data/buffer.h"
#include "data/secure_bf.h"
#include "kernel/ref_ptr.h"
#include "platform/system/parallel.h"
#include "tests/data/test_bytes.h"

namespace {

// Both ciphers are keyed with these ten bytes before timing starts, so the loops leave out the key
// schedule. Blowfish's key set-up costs 521 block encryptions, about 4 KiB of work, which would
// swamp the 1 KiB runs.
const std::string kKey = "PellamSeal";

// Sizes in bytes, read back through state.range(0). Each is a multiple of 8, Blowfish's block
// size, so no run here has a partial block.
void SetSizes(benchmark::internal::Benchmark* bench) {
    for (int size : {1 << 10, 64 << 10, 1 << 20, 8 << 20}) bench->Arg(size);
}

ref_ptr<IKBuffer> SourceBuffer(std::size_t n) {
    EnsureInterfaceMng();
    const auto bytes = RandomBytes(n, 1);
    ref_ptr<IKBuffer> buffer = CreateBuffer(static_cast<std::uint32_t>(n));
    std::memcpy(buffer->GetPointer(), bytes.data(), n);
    return buffer;
}

void BM_SecureBfEncodeFourWay(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    ref_ptr<IKBuffer> source = SourceBuffer(n);
    auto cipher = ref_ptr<KLibSecureBf>::New(kKey);
    for (auto _ : state) {
        // A new result buffer is made and released in each pass, so its cost is part of the
        // measured time.
        ref_ptr<IKBuffer> sealed = cipher->Encode(source, 0);
        benchmark::DoNotOptimize(sealed->GetPointer());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
// Wall time, because CPU time would count the calling thread's share alone; the serial runs use it
// too so that the rates compare.
BENCHMARK(BM_SecureBfEncodeFourWay)->Apply(SetSizes)->UseRealTime();

void BM_SecureBfDecodeSerial(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    ref_ptr<IKBuffer> source = SourceBuffer(n);
    auto cipher = ref_ptr<KLibSecureBf>::New(kKey);
    for (auto _ : state) {
        // The input is random bytes, not Encode's output: Blowfish runs the same rounds whatever a
        // block holds.
        ref_ptr<IKBuffer> plain = cipher->Decode(source, 0);
        benchmark::DoNotOptimize(plain->GetPointer());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_SecureBfDecodeSerial)->Apply(SetSizes)->UseRealTime();

// The block loop alone, without making the result buffer.
void BM_SecureBfEncipherSerial(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto in = RandomBytes(n, 1);
    std::vector<std::uint8_t> out(n);
    auto cipher = ref_ptr<KLibSecureBf>::New(kKey);
    for (auto _ : state) {
        cipher->EncipherBlocks(in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_SecureBfEncipherSerial)->Apply(SetSizes)->UseRealTime();

void OpenSslEncipher(const BF_KEY& key, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    // Each block is enciphered on its own (ECB), which lets BM_OpenSslFourWay cut the data at any
    // block boundary. A tail under 8 bytes is left unwritten: n = 20 handles offsets 0 and 8 and
    // skips the last 4 bytes.
    for (std::size_t offset = 0; offset + 8 <= n; offset += 8) {
        BF_ecb_encrypt(in + offset, out + offset, &key, BF_ENCRYPT);
    }
}

void BM_OpenSslSerial(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto in = RandomBytes(n, 1);
    std::vector<std::uint8_t> out(n);
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(kKey.size()), reinterpret_cast<const unsigned char*>(kKey.data()));
    for (auto _ : state) {
        OpenSslEncipher(key, in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_OpenSslSerial)->Apply(SetSizes)->UseRealTime();

// The same split as the engine's: four quarters of whole blocks in parallel,
// then the rest on the calling thread.
void BM_OpenSslFourWay(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto in = RandomBytes(n, 1);
    std::vector<std::uint8_t> out(n);
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(kKey.size()), reinterpret_cast<const unsigned char*>(kKey.data()));
    const std::size_t whole = n - n % 8;
    // Rounded down to whole blocks. With n = 72, 72 / 4 = 18 becomes 16, the tasks cover 64 bytes
    // and 8 remain. The rest never exceeds 24 bytes and is 0 for the sizes in SetSizes.
    const std::size_t quarter = whole / 4 / 8 * 8;
    for (auto _ : state) {
        std::array<std::function<void()>, 4> tasks;
        for (std::size_t k = 0; k < 4; ++k) {
            // k is copied because the loop changes it; the other captures are references, so
            // ParallelInvoke must not return before the tasks end. The ranges don't overlap and
            // the key is only read, so no lock is needed.
            tasks[k] = [&, k] { OpenSslEncipher(key, in.data() + k * quarter, out.data() + k * quarter, quarter); };
        }
        platform::ParallelInvoke(tasks);
        OpenSslEncipher(key, in.data() + 4 * quarter, out.data() + 4 * quarter, whole - 4 * quarter);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_OpenSslFourWay)->Apply(SetSizes)->UseRealTime();

}  // namespace
