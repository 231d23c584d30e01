// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>

// The Internet error codes the fetcher produces, numbered as WinINet numbers
// them so that the descriptions keep their familiar codes. Their texts are
// FixedText::kInternetErrors (fixedtexts.h).
inline constexpr uint32_t ERROR_INTERNET_OUT_OF_HANDLES = 12001;
inline constexpr uint32_t ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr uint32_t ERROR_INTERNET_EXTENDED_ERROR = 12003;
inline constexpr uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr uint32_t ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr uint32_t ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr uint32_t ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr uint32_t ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr uint32_t ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr uint32_t ERROR_HTTP_REDIRECT_FAILED = 12156;

// The module whose message table holds the texts of the Internet codes.
inline constexpr const char* WININET_MODULE = "wininet.dll";

// "[context]  description " for `code`. HTTP status codes 300-307, 400-449
// and 500-505 take their text from HttpStatusText, Internet codes (12001 to
// 12156) from the Internet message table, every other code (a system code:
// an errno value) from the system table.
QString DescribeInternetError(const QString& context, uint32_t code);

// The fixed text of an HTTP status code; "Unknown error" for codes it lacks.
const char* HttpStatusText(int status);

// "Error code %d  %s": the code and its message text. With `module` set to
// WININET_MODULE the Internet table is searched before the system table. The
// text part is empty when no table knows the code. No text holds a line end.
QString SystemErrorText(uint32_t code, const char* module);
