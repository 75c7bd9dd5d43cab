/*
 * Loads the full picture a JGX file carries by presenting the APP3 payload as a stream of its own
 * and handing that to a PGX loader. The three loader calls differ only in the lambda they pass to
 * OnCarriedPgx.
 */
#include <new>

#include "image/codec_support.h"
#include "image/jgx_codec.h"
#include "image/jpeg_stream.h"
#include "image/pgx_codec.h"

namespace {

constexpr std::uint16_t kPgxMarker = 0xE3;  // APP3

// The PGX loader applied to the payload of the stream's APP3 segments; the
// caller's stream ends where it was.
template <class Call>
HRESULT OnCarriedPgx(IKStream* stream, Call call) {
    if (!stream) return E_FAIL;
    // Declared outside the try block, so it outlives the payload stream reading from the caller's
    // stream and puts the position back on every return, the bad_alloc one included.
    StreamPositionKeeper start(stream);
    try {
        ref_ptr<JPEGStream> payload = ref_ptr<JPEGStream>::New(stream, kPgxMarker);
        ref_ptr<KLibPGXLoader> pgx = ref_ptr<KLibPGXLoader>::New();
        return call(*pgx, payload.Get());
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

}  // namespace

HRESULT KLibJGXLoader::CanLoad(IKStream* stream) {
    return OnCarriedPgx(stream, [](KLibPGXLoader& pgx, IKStream* payload) { return pgx.CanLoad(payload); });
}

HRESULT KLibJGXLoader::GetInfo(IKStream* stream, BgImageInfo* info) {
    return OnCarriedPgx(stream, [info](KLibPGXLoader& pgx, IKStream* payload) { return pgx.GetInfo(payload, info); });
}

HRESULT KLibJGXLoader::Load(IKStream* stream, IKBg** out, bool useGdi) {
    return OnCarriedPgx(
        stream, [out, useGdi](KLibPGXLoader& pgx, IKStream* payload) { return pgx.Load(payload, out, useGdi); });
}
