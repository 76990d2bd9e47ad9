// Exceptions stop at the C interface: memory shortage becomes -1.
#pragma once

#include <new>

namespace zmdx {

// No call lets an exception out into C callers.
template <class F>
int guarded(F f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (...) {
        return -4;
    }
}

template <class T, class F>
T* guardedPtr(F f)
{
    try {
        return f();
    } catch (...) {
        return nullptr;
    }
}

} // namespace zmdx
