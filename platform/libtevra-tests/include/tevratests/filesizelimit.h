#ifndef FILESIZELIMIT_H
#define FILESIZELIMIT_H

#include <sys/resource.h>

// Lets the process store no more than so many bytes in a file while it lives,
// as a nearly full disk does, without root; a write beyond fails instead of
// sending the signal that would end the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous {};
    void (*const m_previousHandler)(int);
};

#endif // FILESIZELIMIT_H
