/*
 * Lowers the soft file-size limit while SIGXFSZ is ignored, and restores both on destruction.
 */
#include "tevratests/filesizelimit.h"

#include <algorithm>
#include <csignal>

FileSizeLimit::FileSizeLimit(rlim_t bytes)
    : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
{
    getrlimit(RLIMIT_FSIZE, &m_previous);
    rlimit limit = m_previous;
    // Capped at the hard limit, which a process without root cannot raise.
    limit.rlim_cur = std::min(bytes, m_previous.rlim_max);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
}
