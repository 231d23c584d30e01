// SPDX-License-Identifier: MIT
#include "memorypolicy.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void ReleaseLargeBlocksOnFree()
{
#ifdef __GLIBC__
    // 128 KiB is glibc's own starting value; setting it keeps it there.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void GiveBackFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
