// The pixel kernel table: one replaceable pointer per per-row operation. The
// drivers never call a kernel directly; they load its entry from the
// process-wide table at each call, so the choice between the portable kernel
// and a processor-specific twin costs one load per row.
#pragma once

#include <string_view>
#include <vector>

#include "pixel/kernel_entries.h"
#include "pixel/kernel_types.h"

struct PixelKernelTable {
#define PIXEL_KERNEL_FIELD(type, name) type name;
    PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_FIELD)
#undef PIXEL_KERNEL_FIELD
};

// Stands in an entry whose kernel is not built yet: one function per
// signature family, which writes nothing (and returns 0 where a result is
// due), so a table never holds an empty pointer and a test can tell the
// stand-in from a kernel.
template <typename Kernel>
struct KernelPlaceholderOf;

template <typename Result, typename... Args>
struct KernelPlaceholderOf<Result (*)(Args...)> {
    static Result Run(Args...) { return Result(); }
};

template <typename Kernel>
inline constexpr Kernel kKernelPlaceholder = &KernelPlaceholderOf<Kernel>::Run;

// Every entry holding its family's placeholder.
constexpr PixelKernelTable PlaceholderKernelTable() {
    PixelKernelTable table{};
#define PIXEL_KERNEL_PLACEHOLDER(type, name) table.name = kKernelPlaceholder<type>;
    PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_PLACEHOLDER)
#undef PIXEL_KERNEL_PLACEHOLDER
    return table;
}

// The table the drivers read. Written only by the library's one-time set-up
// (and by tests that install a table of their own while nothing draws);
// placeholders until then.
extern PixelKernelTable g_pixelKernels;

// Every entry holding its portable kernel, or the placeholder while that
// kernel is not built.
PixelKernelTable PortableKernelTable();

// Stores the portable kernel of every operation in the process-wide table
// (the lookup tables are the set-up's, InitPixelLibrary).
void InitPixelKernelTable();

// The names of the entries, in table order.
std::vector<std::string_view> KernelEntryNames();
// The entries of a table that hold their placeholder.
std::vector<std::string_view> EntriesHoldingPlaceholder(const PixelKernelTable& table);
// The entries in which two tables differ.
std::vector<std::string_view> DifferingEntries(const PixelKernelTable& a, const PixelKernelTable& b);
