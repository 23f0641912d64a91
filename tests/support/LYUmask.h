#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace LYTest {

// The process's umask while it lives.
class LYUmask
{
public:
    explicit LYUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~LYUmask() { ::umask(m_previous); }
    LYUmask(const LYUmask &) = delete;
    LYUmask &operator=(const LYUmask &) = delete;

private:
    mode_t m_previous;
};

} // namespace LYTest
