// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// How the program keeps its resident size down after a large page: both
// halves of the allocator policy.

// Makes the allocator give every large block back to the system when it is
// freed. glibc otherwise raises its threshold for that after the first large
// block is freed, and the later pages of a response near the size limit stay
// in the heap: one hostile response would keep the program's resident size
// up by tens of megabytes for the rest of the run. Call once at start.
void ReleaseLargeBlocksOnFree();

// A card is a few kilobytes. A page this large, or a parse that went through
// this much (a small page can expand to megabytes through its entities),
// leaves many small blocks in this thread's heap once freed: glibc gives
// back only what is free at the heap's top, never pages in between.
inline constexpr qsizetype kLargePoll = qsizetype(1) << 20;

// Gives the free pages of the heap back to the system; called after a poll
// of at least kLargePoll bytes, once its page and parse are gone.
void GiveBackFreeMemory();
