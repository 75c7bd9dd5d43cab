// Freed blocks of one size, kept by the thread that freed them for its next
// allocations of that size. A page of text makes and drops thousands of
// small objects of a few sizes at once (tree entries, character sprites);
// serving them from a list of the thread's own spares skips the allocator's
// slower paths and its consolidation of freed chunks.
//
// Each thread keeps at most MostKept blocks; the rest go back to the
// allocator. A thread's list is emptied when the thread ends, and a block
// freed after that (by a static object's destructor) goes straight back.
// Under the address checker a kept block is poisoned, so a use after its
// release is still reported.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KEPT_BLOCKS_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEPT_BLOCKS_POISON 1
#endif
#endif
#ifdef KEPT_BLOCKS_POISON
#include <sanitizer/asan_interface.h>
#endif

template <std::size_t Size, std::size_t MostKept>
class KLibKeptBlocks {
public:
    // A kept block of Size bytes, or null when the thread keeps none.
    static void* Take() noexcept {
        std::vector<void*>* blocks = t_blocks;
        if (!blocks || blocks->empty()) return nullptr;
        void* block = blocks->back();
        blocks->pop_back();
        Unpoison(block);
        return block;
    }

    // Keeps a block of Size bytes that ::operator new gave; false when the
    // thread keeps no more (the caller frees it then).
    static bool Keep(void* block) noexcept {
        std::vector<void*>* blocks = List();
        if (!blocks || blocks->size() >= MostKept) return false;
        Poison(block);
        blocks->push_back(block);  // never grows: reserved whole
        return true;
    }

    // How many blocks this thread keeps now.
    static std::size_t Count() noexcept { return t_blocks ? t_blocks->size() : 0; }

private:
    struct Owner {
        ~Owner() {
            t_ending = true;
            std::vector<void*>* blocks = t_blocks;
            t_blocks = nullptr;
            if (!blocks) return;
            for (void* block : *blocks) {
                Unpoison(block);
                ::operator delete(block);
            }
            delete blocks;
        }
    };

    // The thread's list, made on first use; null once the thread is ending
    // or when it cannot be made.
    static std::vector<void*>* List() noexcept {
        if (t_blocks || t_ending) return t_blocks;
        (void)&t_owner;  // its destructor empties the list at the thread's end
        auto* blocks = new (std::nothrow) std::vector<void*>();
        if (!blocks) return nullptr;
        try {
            blocks->reserve(MostKept);
        } catch (const std::bad_alloc&) {
            delete blocks;
            return nullptr;
        }
        t_blocks = blocks;
        return blocks;
    }

    static void Poison([[maybe_unused]] void* block) noexcept {
#ifdef KEPT_BLOCKS_POISON
        ASAN_POISON_MEMORY_REGION(block, Size);
#endif
    }

    static void Unpoison([[maybe_unused]] void* block) noexcept {
#ifdef KEPT_BLOCKS_POISON
        ASAN_UNPOISON_MEMORY_REGION(block, Size);
#endif
    }

    static inline thread_local std::vector<void*>* t_blocks = nullptr;
    static inline thread_local bool t_ending = false;
    static inline thread_local Owner t_owner;
};

// An allocator of single nodes from the thread's kept blocks of the node's
// size, for node containers that churn (the job tree's child lists).
template <class T, std::size_t MostKept>
struct KLibKeptNodeAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = KLibKeptNodeAllocator<U, MostKept>;
    };

    KLibKeptNodeAllocator() noexcept = default;
    template <class U>
    KLibKeptNodeAllocator(const KLibKeptNodeAllocator<U, MostKept>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count == 1) {
            if (void* block = KLibKeptBlocks<sizeof(T), MostKept>::Take()) return static_cast<T*>(block);
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }

    void deallocate(T* node, std::size_t count) noexcept {
        if (count == 1 && KLibKeptBlocks<sizeof(T), MostKept>::Keep(node)) return;
        ::operator delete(node);
    }

    template <class U>
    bool operator==(const KLibKeptNodeAllocator<U, MostKept>&) const noexcept {
        return true;
    }
};
