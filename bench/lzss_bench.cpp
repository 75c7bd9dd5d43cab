// LZSS decoding and encoding against zlib on the same bytes, with memcpy of
// the decoded size as the ceiling: the encoder beside compress2 at levels 1
// and 6, the decoders beside uncompress.
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/lzss.h"
#include "tests/data/test_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 1920 x 1080 32-bit picture like the sample game's generated ones.
const Bytes& Picture() {
    // Built on the first call and returned by reference, so every benchmark that asks for it reads
    // the same bytes and the cost of making them stays out of the timed loops.
    static const Bytes picture = PictureLikeBytes(1920, 1080, 11);
    return picture;
}

// Something like a saved settings tree: a table of fixed entries, a pool of
// short names and a data area of small integers and texts.
const Bytes& SaveImage() {
    static const Bytes image = [] {
        Bytes bytes = {'K', 'S', 'D', 'B'};
        auto put32 = [&bytes](std::uint32_t value) {
            // Writes the low byte first whatever the host's byte order: 6000 is 0x1770 and goes in
            // as 70 17 00 00.
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        };
        const int entries = 6000;
        put32(entries);
        for (int i = 0; i < entries; ++i) {
            // Each entry is six 32-bit words, 24 bytes, so the table takes 144000 bytes. Steadily
            // growing words sit beside constant or slowly changing ones, which gives the coders
            // both short repeats and bytes that differ from entry to entry.
            put32(i * 12);
            put32(0);
            put32(i / 20);
            put32(i % 7 == 0 ? 0xFFFFFFFFu : 1);
            put32(i * 4);
            put32(4);
        }
        for (int i = 0; i < entries; ++i) {
            // Entry 3 gives "labels/scene_3" and entry 4 gives "flags/f4". The numbers wrap at 500
            // and the prefixes every 3, so the run of names repeats exactly after 1500 entries,
            // far behind the current position.
            const std::string name = (i % 3 ? "flags/f" : "labels/scene_") + std::to_string(i % 500);
            bytes.insert(bytes.end(), name.begin(), name.end());
            bytes.push_back(0);
        }
        // Mostly 0 to 3, with a larger value at each eleventh entry: entry 11 stores 407, entry 12
        // stores 0.
        for (int i = 0; i < entries; ++i) put32(static_cast<std::uint32_t>(i % 11 == 0 ? i * 37 : i % 4));
        return bytes;
    }();
    return image;
}

const Bytes& Input(int which) { return which == 0 ? Picture() : SaveImage(); }

Bytes LzssPacked(const Bytes& input) {
    KLibLZSS coder;
    std::uint8_t* out = nullptr;
    std::uint32_t length = 0;
    // With the last argument true and a null pointer going in, the coder supplies the buffer,
    // which is released here with delete[] after the copy. The timed calls pass false and their
    // own buffer.
    coder.Encode(input.data(), static_cast<std::uint32_t>(input.size()), &out, &length, true);
    Bytes packed(out, out + length);
    delete[] out;
    return packed;
}

Bytes ZlibPacked(const Bytes& input, int level) {
    // The size goes in as the capacity, the worst case for this input, and comes back as the
    // packed length, to which the vector is then cut.
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, input.data(), static_cast<uLong>(input.size()), level);
    packed.resize(size);
    return packed;
}

void Label(benchmark::State& state, const Bytes& input, const Bytes& packed, const std::string& how = "") {
    state.SetLabel((state.range(0) == 0 ? "picture " : "save ") + how + std::to_string(input.size()) + " -> " +
                   std::to_string(packed.size()));
    // Counts unpacked bytes for decoders, encoders and memcpy alike, so their rates can be
    // compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_LzssDecode(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    const Bytes packed = LzssPacked(input);
    Bytes out(input.size());
    KLibLZSS coder;
    for (auto _ : state) {
        // Pointer and length are passed by address, so both are set afresh on each pass; the
        // length starts as the room in the buffer.
        std::uint8_t* p = out.data();
        std::uint32_t length = static_cast<std::uint32_t>(out.size());
        coder.Decode(packed.data(), static_cast<std::uint32_t>(packed.size()), &p, &length, false);
        benchmark::DoNotOptimize(p);
    }
    // Checked once after the loop, outside the timing, against what the last pass left in the
    // buffer.
    if (out != input) state.SkipWithError("decoded bytes differ");
    Label(state, input, packed);
}
BENCHMARK(BM_LzssDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LzssDecodeBounded(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    const Bytes packed = LzssPacked(input);
    Bytes out(input.size());
    KLibLZSS coder;
    for (auto _ : state) {
        std::uint8_t* p = out.data();
        // The capacity goes in by value here, so only the pointer needs setting again on each
        // pass.
        coder.DecodeBounded(packed.data(), static_cast<std::uint32_t>(packed.size()), &p,
                            static_cast<std::uint32_t>(out.size()), false);
        benchmark::DoNotOptimize(p);
    }
    if (out != input) state.SkipWithError("decoded bytes differ");
    Label(state, input, packed);
}
BENCHMARK(BM_LzssDecodeBounded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    // The default level is zlib's 6, so this stream matches the level 6 case of the compression
    // benchmark.
    const Bytes packed = ZlibPacked(input, Z_DEFAULT_COMPRESSION);
    Bytes out(input.size());
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(out.data(), &size, packed.data(), static_cast<uLong>(packed.size()));
        benchmark::DoNotOptimize(out.data());
    }
    if (out != input) state.SkipWithError("inflated bytes differ");
    Label(state, input, packed);
}
BENCHMARK(BM_ZlibUncompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    Bytes out(input.size());
    for (auto _ : state) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the repeated
        // identical copies.
        benchmark::ClobberMemory();
    }
    Label(state, input, input);
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LzssEncode(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    KLibLZSS coder;
    Bytes out(2 * input.size());
    std::uint32_t length = 0;
    for (auto _ : state) {
        std::uint8_t* p = out.data();
        length = static_cast<std::uint32_t>(out.size());
        coder.Encode(input.data(), static_cast<std::uint32_t>(input.size()), &p, &length, false);
        benchmark::DoNotOptimize(p);
    }
    // Cuts the buffer to the last pass's packed length, because the label takes the packed size
    // from the vector.
    out.resize(length);
    Label(state, input, out);
}
BENCHMARK(BM_LzssEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    const int level = static_cast<int>(state.range(1));
    Bytes out(compressBound(static_cast<uLong>(input.size())));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 overwrites the size with the packed length, so the full capacity is restored
        // before each pass.
        size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), level);
        benchmark::DoNotOptimize(out.data());
    }
    out.resize(size);
    Label(state, input, out, "level " + std::to_string(level) + ": ");
}
// Each pair is the input, then the level: {1, 6} packs the save image at level 6.
BENCHMARK(BM_ZlibCompress2)->Args({0, 1})->Args({0, 6})->Args({1, 1})->Args({1, 6})->Unit(benchmark::kMillisecond);

}  // namespace
