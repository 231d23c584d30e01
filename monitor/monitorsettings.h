#pragma once

#include <cstdint>

// Bits of the alert mask ("Notify").
constexpr int32_t NOTIFY_BOWLER = 0x001;
constexpr int32_t NOTIFY_BATSMAN = 0x002;
constexpr int32_t NOTIFY_SIX = 0x004;
constexpr int32_t NOTIFY_FOUR = 0x008;
constexpr int32_t NOTIFY_NOBALL = 0x010;
constexpr int32_t NOTIFY_WIDE = 0x020;
constexpr int32_t NOTIFY_RUNS = 0x040;
constexpr int32_t NOTIFY_CENTURY = 0x080;
constexpr int32_t NOTIFY_WORKWINDOW = 0x200; // kept and shown only by the Options dialog
