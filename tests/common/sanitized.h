// SPDX-License-Identifier: MIT
#pragma once

// True in a build under AddressSanitizer or ThreadSanitizer (scripts/sanitize).
// They make every memory access several times dearer and keep freed memory
// aside, so CPU-time bounds and memory figures need room or mean nothing.
// GCC announces them with macros, Clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif
