#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <utility>

// An allocator for large arrays that are written whole before they are read (row keys, sort keys, page
// sizes, page images): an array of at least `mappedFrom` bytes gets a mapping of its own, aligned to 2 MiB,
// its whole 2 MiB stretches marked for transparent huge pages, so they are faulted in 2 MiB at a time
// instead of 4 KiB at a time, and it goes back to the system as soon as it is freed (not to the heap,
// where it would stay counted).
// Smaller arrays come from the heap. Elements are left unset when a container grows (default-initialised,
// not zeroed): every user writes each element before it reads it.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr size_t hugePage = size_t{2} << 20;
    static constexpr size_t mappedFrom = size_t{1} << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    template <class U>
    struct rebind {
        using other = HugePageAllocator<U>;
    };

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < mappedFrom) return static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
        const size_t length = rounded(bytes);
        // Mapped with a huge page's worth to spare, then trimmed to an aligned start.
        void* p = ::mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<uintptr_t>(p);
        const uintptr_t aligned = (start + hugePage - 1) & ~(uintptr_t{hugePage} - 1);
        if (aligned != start) ::munmap(p, aligned - start);
        if (const size_t tail = (start + length + hugePage) - (aligned + length)) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
        // Only the whole huge pages: a huge page is resident whole once touched, so the last part of an array
        // that ends inside one stays on small pages (resident as far as it is used).
        if (const size_t whole = bytes & ~(hugePage - 1)) ::madvise(reinterpret_cast<void*>(aligned), whole, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(aligned);
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < mappedFrom) ::operator delete(p, std::align_val_t{alignof(T)});
        else ::munmap(p, rounded(bytes));
    }

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }

private:
    static size_t rounded(size_t bytes) { return (bytes + hugePage - 1) & ~(hugePage - 1); }
};
