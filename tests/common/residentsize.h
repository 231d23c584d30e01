// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <cstdio>
#include <unistd.h>

// Resident size of this process, as the system counts it: memory the
// allocator keeps for later counts too. -1 when it cannot be read.
inline qint64 ResidentBytes()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? qint64(resident) * sysconf(_SC_PAGESIZE) : -1;
}
