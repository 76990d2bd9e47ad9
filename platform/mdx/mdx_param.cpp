#include "mdx_param.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace zmdx {

namespace {

// start -> length of every live parameter text; sessions may live on other
// threads than the arrays that read from them.
struct Registry {
    std::mutex m;
    std::map<uintptr_t, size_t> spans;
};

Registry& registry()
{
    static Registry* r = new Registry; // outlives every static parameter
    return *r;
}

} // namespace

bool registeredBound(const char* p, size_t* bound)
{
    if (!p)
        return false;
    Registry& r = registry();
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    std::lock_guard<std::mutex> lock(r.m);
    auto it = r.spans.upper_bound(at);
    if (it == r.spans.begin())
        return false;
    --it;
    // The terminating zero byte counts as inside, with nothing left to read.
    if (at > it->first + it->second)
        return false;
    *bound = it->first + it->second - at;
    return true;
}

TextBuf::TextBuf(TextBuf&& o) noexcept : data_(o.data_), len_(o.len_)
{
    o.data_ = nullptr;
    o.len_ = 0;
}

TextBuf& TextBuf::operator=(TextBuf&& o) noexcept
{
    if (this != &o) {
        clear();
        data_ = o.data_;
        len_ = o.len_;
        o.data_ = nullptr;
        o.len_ = 0;
    }
    return *this;
}

TextBuf::~TextBuf() { clear(); }

void TextBuf::assign(const char* p, int32_t len)
{
    char* d = static_cast<char*>(std::malloc(size_t(len) + 1));
    if (!d)
        throw std::bad_alloc();
    if (len > 0)
        std::memcpy(d, p, size_t(len));
    d[len] = 0;
    adopt(d, len);
}

char* TextBuf::replace(int32_t len)
{
    char* d = static_cast<char*>(std::malloc(size_t(len) + 1));
    if (!d)
        throw std::bad_alloc();
    d[len] = 0;
    adopt(d, len);
    return d;
}

void TextBuf::adopt(char* d, int32_t len)
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.m);
        try {
            r.spans[reinterpret_cast<uintptr_t>(d)] = size_t(len);
        } catch (...) {
            std::free(d);
            throw;
        }
    }
    clear();
    data_ = d;
    len_ = len;
}

void TextBuf::clear() noexcept
{
    if (!data_)
        return;
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.m);
        r.spans.erase(reinterpret_cast<uintptr_t>(data_));
    }
    std::free(data_);
    data_ = nullptr;
    len_ = 0;
}

} // namespace zmdx
