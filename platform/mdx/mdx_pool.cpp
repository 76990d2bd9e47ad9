/*
 * Serves small blocks by size class from malloc'd chunks and larger ones straight from the heap,
 * linked through a header in front. alloc tries the class's free list, then cuts from the current
 * chunk, and calls newChunk when that runs short. release keeps small blocks for reuse and returns
 * large ones to the heap. Callers must remember sizes, as small blocks do not record theirs, and
 * there is no locking.
 */
#include "mdx_pool.h"

#include <cstdlib>
#include <new>

namespace zmdx {

Pool::~Pool() { reset(); }

void* Pool::alloc(size_t n)
{
    if (n == 0)
        n = 1;
    if (n > kMaxSmall)
        return allocLarge(n);
    // Rounds up to 8-byte units: 13 bytes give class 2, a 16-byte block, and 4096 gives class 512,
    // the last one.
    const size_t cls = (n + kGrain - 1) / kGrain;
    if (FreeNode* f = free_[cls]) {
        free_[cls] = f->next;
        return f;
    }
    const size_t bytes = cls * kGrain;
    if (left_ < bytes)
        newChunk(bytes);
    void* p = cur_;
    cur_ += bytes;
    left_ -= bytes;
    return p;
}

void Pool::release(void* p, size_t n) noexcept
{
    if (!p)
        return;
    if (n == 0)
        n = 1;
    if (n > kMaxSmall) {
        Large* h = static_cast<Large*>(p) - 1;
        if (h->prev)
            h->prev->next = h->next;
        else
            large_ = h->next;
        if (h->next)
            h->next->prev = h->prev;
        std::free(h);
        return;
    }
    const size_t cls = (n + kGrain - 1) / kGrain;
    FreeNode* f = static_cast<FreeNode*>(p);
    f->next = free_[cls];
    free_[cls] = f;
}

void Pool::reset() noexcept
{
    for (void* c : chunks_)
        std::free(c);
    chunks_.clear();
    chunks_.shrink_to_fit();
    while (large_) {
        Large* next = large_->next;
        std::free(large_);
        large_ = next;
    }
    cur_ = nullptr;
    left_ = 0;
    nextChunk_ = kFirstChunk;
    for (FreeNode*& f : free_)
        f = nullptr;
}

void* Pool::allocLarge(size_t n)
{
    if (n > SIZE_MAX - sizeof(Large))
        throw std::bad_alloc();
    void* raw = std::malloc(sizeof(Large) + n);
    if (!raw)
        throw std::bad_alloc();
    Large* h = static_cast<Large*>(raw);
    h->prev = nullptr;
    h->next = large_;
    if (large_)
        large_->prev = h;
    large_ = h;
    return h + 1;
}

void Pool::newChunk(size_t atLeast)
{
    // The tail of the old chunk goes to the free lists rather than to waste.
    while (left_ >= kGrain) {
        // left_ is below the request here, so under 4096, and a multiple of 8: one pass uses it
        // up.
        size_t bytes = left_ > kMaxSmall ? kMaxSmall : left_ - left_ % kGrain;
        release(cur_, bytes);
        cur_ += bytes;
        left_ -= bytes;
    }
    size_t size = nextChunk_;
    while (size < atLeast)
        size *= 2;
    // Room is made before malloc, so push_back cannot throw and lose the chunk.
    chunks_.reserve(chunks_.size() + 1);
    void* c = std::malloc(size);
    if (!c)
        throw std::bad_alloc();
    chunks_.push_back(c);
    cur_ = static_cast<char*>(c);
    left_ = size;
    if (nextChunk_ < kMaxChunk)
        nextChunk_ *= 2;
}

} // namespace zmdx
