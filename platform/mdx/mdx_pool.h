// Allocator of one array's records and texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zmdx {

// Blocks come from large chunks and freed blocks wait on per-size free lists,
// so building, editing and dropping records does not go to the heap once per
// record or text. Blocks larger than a chunk class are plain heap blocks kept
// on a list, so that reset() can free everything at once.
class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool();

    // 8-byte aligned (records hold doubles and pointers at most); throws
    // std::bad_alloc.
    void* alloc(size_t n);
    // n as given to alloc.
    void release(void* p, size_t n) noexcept;
    // Frees every block.
    void reset() noexcept;

private:
    static constexpr size_t kGrain = 8; // most texts are short: a coarser grain wastes much of each
    static constexpr size_t kMaxSmall = 4096;
    static constexpr size_t kClasses = kMaxSmall / kGrain + 1;
    static constexpr size_t kFirstChunk = 16 * 1024;
    static constexpr size_t kMaxChunk = 1024 * 1024;

    struct FreeNode {
        FreeNode* next;
    };
    struct alignas(16) Large {
        Large* prev;
        Large* next;
    };

    void* allocLarge(size_t n);
    void newChunk(size_t atLeast);

    std::vector<void*> chunks_;
    char* cur_ = nullptr;
    size_t left_ = 0;
    size_t nextChunk_ = kFirstChunk;
    FreeNode* free_[kClasses] = {};
    Large* large_ = nullptr;
};

} // namespace zmdx
