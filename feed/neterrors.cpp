// SPDX-License-Identifier: MIT
#include "neterrors.h"

#include "curlerrors.h"

#include <cerrno>

namespace {

struct MessageEntry {
    uint32_t code;
    const char* text;
};

// Texts for every Internet code that we produce (and the two bounds of the
// range), worded like the WinINet message table but without its line ends.
// Kept word for word: error captions and the tests quote these texts.
constexpr MessageEntry INTERNET_MESSAGES[] = {
    {ERROR_INTERNET_OUT_OF_HANDLES, "No more Internet handles can be allocated"},
    {ERROR_INTERNET_TIMEOUT, "The operation timed out"},
    // No failure of ours has this code, but a server's status line can:
    // libcurl takes an "HTTP/2 12003" status whole.
    {ERROR_INTERNET_EXTENDED_ERROR, "An extended error was returned from the server"},
    {ERROR_INTERNET_INTERNAL_ERROR, "An internal error occurred in the Internet extensions"},
    {ERROR_INTERNET_INVALID_URL, "The URL is invalid"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The URL does not use a recognized protocol"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name or address could not be resolved"},
    {ERROR_INTERNET_OPERATION_CANCELLED, "The operation was canceled"},
    {ERROR_INTERNET_CANNOT_CONNECT, "A connection with the server could not be established"},
    {ERROR_INTERNET_CONNECTION_ABORTED, "The connection with the server was terminated abnormally"},
    {ERROR_INTERNET_CONNECTION_RESET, "The connection with the server was reset"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, "The server returned an invalid or unrecognized response"},
    {ERROR_HTTP_REDIRECT_FAILED, "The redirection failed because either the scheme changed or "
                                 "all attempts made to redirect failed"},
};

// The system codes that we produce, with the C library's wording.
constexpr MessageEntry SYSTEM_MESSAGES[] = {
    {0, "Success"},
    {ENOMEM, "Cannot allocate memory"},
};

// The fixed texts of the HTTP statuses that have one, 501 with 502's text
// and 505's without its full stop: the tests pin them so.
constexpr char HTTP_BAD_GATEWAY[] =
    "The server, while acting as a gateway or proxy, received an invalid response from the "
    "upstream server it accessed in attempting to fulfill the request.";
constexpr MessageEntry HTTP_STATUS_TEXTS[] = {
    {300, "The server couldn't decide what to return."},
    {301, "The requested resource has been assigned to a new permanent URI (Uniform Resource "
          "Identifier), and any future references to this resource should be done using one of the "
          "returned URIs."},
    {302, "The requested resource resides temporarily under a different URI (Uniform Resource "
          "Identifier)."},
    {303, "The response to the request can be found under a different URI (Uniform Resource "
          "Identifier) and should be retrieved using a GET HTTP verb on that resource."},
    {304, "The requested resource has not been modified."},
    {305, "The requested resource must be accessed through the proxy given by the location field."},
    {307, "The redirected request keeps the same HTTP verb. HTTP/1.1 behavior."},
    {400, "The request could not be processed by the server due to invalid syntax."},
    {401, "The requested resource requires user authentication."},
    {402, "Not currently implemented in the HTTP protocol."},
    {403, "The server understood the request, but is refusing to fulfill it."},
    {404,
     "The server has not found anything matching the requested URI (Uniform Resource Identifier)."},
    {405, "The HTTP verb used is not allowed."},
    {406, "No responses acceptable to the client were found."},
    {407, "Proxy authentication required."},
    {408, "The server timed out waiting for the request."},
    {409, "The request could not be completed due to a conflict with the current state of the "
          "resource. The user should resubmit with more information."},
    {410, "The requested resource is no longer available at the server, and no forwarding address "
          "is known."},
    {411, "The server refuses to accept the request without a defined content length."},
    {412, "The precondition given in one or more of the request header fields evaluated to false "
          "when it was tested on the server."},
    {413, "The server is refusing to process a request because the request entity is larger than "
          "the server is willing or able to process."},
    {414, "The server is refusing to service the request because the request URI (Uniform Resource "
          "Identifier) is longer than the server is willing to interpret."},
    {415, "The server is refusing to service the request because the entity of the request is in a "
          "format not supported by the requested resource for the requested method."},
    {449, "The request should be retried after doing the appropriate action."},
    {500, "The server encountered an unexpected condition that prevented it from fulfilling the "
          "request."},
    {501, HTTP_BAD_GATEWAY},
    {502, HTTP_BAD_GATEWAY},
    {503, "The service is temporarily overloaded."},
    {504, "The request was timed out waiting for a gateway."},
    {505, "The server does not support, or refuses to support, the HTTP protocol version that was "
          "used in the request message"},
};

template <std::size_t N> const char* FindMessage(const MessageEntry (&table)[N], uint32_t code)
{
    for (const MessageEntry& entry : table) {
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
    // Kept word for word, double blank and closing blank included: the tests read it.
    return QLatin1Char('[') + context + QLatin1String("]  ") + description + QLatin1Char(' ');
}

const char* HttpStatusText(int status)
{
    const char* text = status < 0 ? nullptr : FindMessage(HTTP_STATUS_TEXTS, uint32_t(status));
    return text != nullptr ? text : "Unknown error";
}

QString SystemErrorText(uint32_t code, const char* module)
{
    const char* text = nullptr;
    if (module != nullptr && qstricmp(module, WININET_MODULE) == 0) {
        text = FindMessage(INTERNET_MESSAGES, code);
    }
    if (text == nullptr) {
        text = FindMessage(SYSTEM_MESSAGES, code);
    }
    // The code is printed as a signed number, as "%d" does. Kept word for word,
    // double blank included: error captions and the tests quote it.
    return QStringLiteral("Error code %1  %2")
        .arg(QString::number(static_cast<int32_t>(code)), QString::fromUtf8(text));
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
