// Session parameters and the registry of their text buffers.
#pragma once

#include <string>
#include <vector>

#include "mdx.h"

namespace zmdx {

// A zero-terminated byte buffer that is known to the registry for as long as
// it lives, so a pointer into it can be bounded by the buffer's length.
class TextBuf {
public:
    TextBuf() = default;
    TextBuf(const TextBuf&) = delete;
    TextBuf& operator=(const TextBuf&) = delete;
    TextBuf(TextBuf&& o) noexcept;
    TextBuf& operator=(TextBuf&& o) noexcept;
    ~TextBuf();

    // Throws std::bad_alloc; the old bytes stay until the copy is made, so a
    // buffer may be assigned from itself.
    void assign(const char* p, int32_t len);
    // Takes over a malloc'd buffer of len bytes followed by a zero byte.
    void take(char* d, int32_t len) { adopt(d, len); }
    // A new buffer of len bytes (and the zero) for the caller to fill.
    char* replace(int32_t len);
    void clear() noexcept;
    // Gives the malloc'd buffer (len bytes and a zero) to the caller; empty after.
    char* release(int32_t* len) noexcept;
    const char* data() const { return data_; }
    int32_t size() const { return len_; }
    bool empty() const { return !data_; }

private:
    void adopt(char* d, int32_t len); // frees d when it cannot be registered
    char* data_ = nullptr;
    int32_t len_ = 0;
};

// Bytes from p to the end of the live parameter buffer that holds p; false
// when p lies in none.
bool registeredBound(const char* p, size_t* bound);

struct ParamField {
    enum Kind : uint8_t { kMissing = 0, kInt = 1, kText = 2 };
    uint8_t kind = kMissing;
    int32_t i = 0;
    TextBuf text;
};

struct Attachment {
    std::string name;
    MDArray* arr = nullptr; // the caller's, until packed
    int mode = 1;
    bool packed = false;
    TextBuf bytes;
};

} // namespace zmdx

struct MDXCliParam {
    int32_t kind; // first member: the message kind
    std::vector<zmdx::ParamField> fields;
    std::vector<zmdx::Attachment> arrs;
};
