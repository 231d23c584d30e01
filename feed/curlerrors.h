// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <curl/curl.h>

// The Internet code (see neterrors.h) that matches a libcurl failure, kept
// apart from neterrors.h so that only the fetcher sees libcurl's types.
// Defined in neterrors.cpp, with the codes' texts.

// `easy` is the failed transfer's handle; `tooLarge` and `outOfMemory` say
// why the body callback refused the data, when it did.
uint32_t MapCurlError(CURLcode code, CURL* easy, bool tooLarge, bool outOfMemory);

// The Internet code that matches a failure of libcurl's multi interface.
uint32_t MapMultiError(CURLMcode code);
