#include "image/png_library.h"

#include "image/picture_limits.h"

namespace {

// The library's own bound on a single chunk held in memory (its 1.6 default),
// set explicitly so that a different build default cannot raise it.
constexpr png_alloc_size_t kChunkMemoryMax = 8000000;

}  // namespace

void PngRaiseError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngDropWarning(png_structp, png_const_charp) {}

PngReadHandles::PngReadHandles() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngRaiseError, PngDropWarning);
    if (!png) return;
    info = png_create_info_struct(png);
    png_set_user_limits(png, static_cast<png_uint_32>(kPictureSideMax), static_cast<png_uint_32>(kPictureSideMax));
    png_set_chunk_malloc_max(png, kChunkMemoryMax);
}

PngReadHandles::~PngReadHandles() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
}

PngWriteHandles::PngWriteHandles() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngRaiseError, PngDropWarning);
    if (png) info = png_create_info_struct(png);
}

PngWriteHandles::~PngWriteHandles() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
}
