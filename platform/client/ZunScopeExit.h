// Runs a callable when the scope ends, on every exit, exceptions included.
#pragma once

#include <utility>

template <typename F>
class ZunScopeExit {
public:
    explicit ZunScopeExit(F f) : m_f(std::move(f)) {}
    ~ZunScopeExit() { m_f(); }
    ZunScopeExit(const ZunScopeExit&) = delete;
    ZunScopeExit& operator=(const ZunScopeExit&) = delete;

private:
    F m_f;
};
