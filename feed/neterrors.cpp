// SPDX-License-Identifier: MIT
#include "neterrors.h"

#include "curlerrors.h"
#include "fixedtexts.h"

#include <cerrno>

namespace {

template <std::size_t N>
const char* FindMessage(const FixedText::Numbered (&table)[N], uint32_t code)
{
    for (const FixedText::Numbered& entry : table) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return nullptr;
}

bool InRange(uint32_t code, uint32_t first, uint32_t last)
{
    return code >= first && code <= last;
}

} // namespace

QString DescribeInternetError(const QString& context, uint32_t code)
{
    QString description;
    if (InRange(code, 300, 307) || InRange(code, 400, 449) || InRange(code, 500, 505)) {
        description = QString::fromUtf8(HttpStatusText(int(code)));
    } else if (InRange(code, 12001, 12156)) {
        description = SystemErrorText(code, WININET_MODULE);
    } else {
        description = SystemErrorText(code, nullptr);
    }
    return FixedText::kErrorLine.arg(context, description);
}

const char* HttpStatusText(int status)
{
    const char* text =
        status < 0 ? nullptr : FindMessage(FixedText::kHttpStatuses, uint32_t(status));
    return text != nullptr ? text : FixedText::kUnknownHttpStatus;
}

QString SystemErrorText(uint32_t code, const char* module)
{
    const char* text = nullptr;
    if (module != nullptr && qstricmp(module, WININET_MODULE) == 0) {
        text = FindMessage(FixedText::kInternetErrors, code);
    }
    if (text == nullptr) {
        text = FindMessage(FixedText::kSystemErrors, code);
    }
    // The code is printed as a signed number, as "%d" does.
    return FixedText::kErrorCode.arg(QString::number(static_cast<int32_t>(code)),
                                     QString::fromUtf8(text));
}

uint32_t MapCurlError(CURLcode code, CURL* easy, bool tooLarge, bool outOfMemory)
{
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_OUT_OF_MEMORY:
        return ENOMEM;
    case CURLE_WRITE_ERROR:
        if (tooLarge)
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        return outOfMemory ? ENOMEM : ERROR_INTERNET_INTERNAL_ERROR;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: {
        long osError = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
        return osError == ECONNRESET ? ERROR_INTERNET_CONNECTION_RESET
                                     : ERROR_INTERNET_CONNECTION_ABORTED;
    }
    case CURLE_PARTIAL_FILE:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL: // a reply without a status line
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    default:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

uint32_t MapMultiError(CURLMcode code)
{
    return code == CURLM_OUT_OF_MEMORY ? ENOMEM : ERROR_INTERNET_INTERNAL_ERROR;
}
