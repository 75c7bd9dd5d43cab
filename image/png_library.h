// What both halves of the PNG codec need from libpng: the library structures
// owned by the codec's frame, errors that come back by longjmp without a word
// on stderr, and the limits every read obeys.
//
// A library error jumps back to the setjmp of the step that called the
// library; each step is a function whose locals are all trivially
// destructible, and every C++ object stays in the caller's frame.
#pragma once

#include <png.h>

// Fatal library errors return to the step's setjmp; warnings are dropped.
[[noreturn]] void PngRaiseError(png_structp png, png_const_charp message);
void PngDropWarning(png_structp png, png_const_charp message);

// The read structures, destroyed with this object.
struct PngReadHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;

    PngReadHandles();
    ~PngReadHandles();
    PngReadHandles(const PngReadHandles&) = delete;
    PngReadHandles& operator=(const PngReadHandles&) = delete;
    bool Valid() const { return png && info; }
};

// The write structures, destroyed with this object.
struct PngWriteHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;

    PngWriteHandles();
    ~PngWriteHandles();
    PngWriteHandles(const PngWriteHandles&) = delete;
    PngWriteHandles& operator=(const PngWriteHandles&) = delete;
    bool Valid() const { return png && info; }
};

// The chunk name that carries an info entry.
inline constexpr png_byte kInfoChunkName[5] = {'k', 'i', 'n', 'f', '\0'};
