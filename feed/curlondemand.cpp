// SPDX-License-Identifier: MIT
// libcurl, loaded when it is first called rather than when the program starts.
//
// A program linked with libcurl has the dynamic linker load it and the two
// dozen libraries behind it (TLS, HTTP/2, IDN, LDAP, SSH, Kerberos, ...)
// before main() runs: a third of the interface thread's work up to the first
// paint. Nothing here needs libcurl that early. So the feed library does not
// link it: it calls the definitions below, which load Debian's libcurl on the
// first call (normally the monitor thread's first poll, while the interface
// thread paints) and pass every call on to the real function. The package
// names libcurl in its Depends itself, as dpkg-shlibdeps no longer sees it.
//
// Only the functions the feed library calls are here; a new one needs its
// line below, or the link fails.

// The definitions must match curl.h's declarations, not its type-checking
// macros.
#define CURL_DISABLE_TYPECHECK
#include "feedurl.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <dlfcn.h>
#include <string>
#include <string_view>

#ifndef STUMPWATCH_CURL_SONAME
#error "STUMPWATCH_CURL_SONAME must name libcurl's shared object"
#endif

namespace {

// Every function defined below. All of them must be there before any is
// used: a libcurl that lacks one is refused as a whole, rather than failing
// later as if an address or the network were at fault.
constexpr std::string_view kFunctions[] = {
    "curl_global_init",   "curl_easy_init",     "curl_easy_cleanup",     "curl_easy_setopt",
    "curl_easy_getinfo",  "curl_slist_append",  "curl_slist_free_all",   "curl_free",
    "curl_multi_init",    "curl_multi_cleanup", "curl_multi_add_handle", "curl_multi_remove_handle",
    "curl_multi_perform", "curl_multi_poll",    "curl_multi_wakeup",     "curl_multi_info_read",
    "curl_url",           "curl_url_dup",       "curl_url_cleanup",      "curl_url_get",
    "curl_url_set",
};

constexpr bool Listed(std::string_view name)
{
    for (std::string_view function : kFunctions) {
        if (function == name)
            return true;
    }
    return false;
}

struct Loaded {
    void* library = nullptr; // null when libcurl cannot be used
    QString problem;         // then why, in one line
};

const Loaded& Load()
{
    // Loaded once and never closed: its handles and global state live until
    // the process ends.
    static const Loaded loaded = [] {
        const char* file = STUMPWATCH_CURL_SONAME;
#ifdef STUMPWATCH_CURL_TEST_VARIABLE
        // Test builds only: another file to load, so that a missing or broken
        // libcurl can be tried without touching the real one.
        if (const char* other = std::getenv(STUMPWATCH_CURL_TEST_VARIABLE); other && *other)
            file = other;
#endif
        std::string why;
        void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            why = "cannot load " STUMPWATCH_CURL_SONAME " (" +
                  std::string(error ? error : "not found") + ")";
        } else {
            for (std::string_view name : kFunctions) {
                if (!dlsym(handle, std::string(name).c_str())) {
                    why = STUMPWATCH_CURL_SONAME " is not a libcurl StumpWatch can use (it has "
                                                 "no " +
                          std::string(name) + ")";
                    break;
                }
            }
        }
        if (why.empty())
            return Loaded{handle, {}};
        // Every fetch and address check then says this instead of blaming
        // the address; the console hears it once.
        why += ": install libcurl (Debian: sudo apt install libcurl4)";
        std::fprintf(stderr, "stumpwatch: %s\n", why.c_str());
        return Loaded{nullptr, QString::fromLocal8Bit(why).simplified()};
    }();
    return loaded;
}

// The real function of that name and type, or null when libcurl could not
// be loaded.
template <typename Function> Function Real(const char* name)
{
    void* library = Load().library;
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// Binds the real function once, at the first call; null when libcurl is
// missing, and each definition then fails as libcurl fails when out of memory
// or not set up.
#define CURL_REAL(name)                                                                            \
    static_assert(Listed(#name), #name " must be in kFunctions");                                  \
    static const auto real = Real<decltype(&name)>(#name)

// The type of a function's first parameter, as this libcurl's header declares
// it: later versions took some handles as const.
template <typename> struct FirstParameter;
template <typename Result, typename First, typename... Rest>
struct FirstParameter<Result (*)(First, Rest...)> {
    using Type = First;
};
using UrlDupHandle = FirstParameter<decltype(&curl_url_dup)>::Type;
using UrlGetHandle = FirstParameter<decltype(&curl_url_get)>::Type;

} // namespace

QString CurlUnavailable()
{
    return Load().problem;
}

CURLcode curl_global_init(long flags)
{
    CURL_REAL(curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    CURL_REAL(curl_easy_init);
    return real ? real() : nullptr;
}

void curl_easy_cleanup(CURL* handle)
{
    CURL_REAL(curl_easy_cleanup);
    if (real)
        real(handle);
}

// curl.h declares the last named parameter of the two variadic functions as
// an enum, which clang warns is undefined for va_start; libcurl's own
// definitions do the same, and every compiler we build with finds the
// variadic arguments after it correctly.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The one argument after the option is a long, an object pointer, a function
// pointer or a curl_off_t, as the option's number range says; it is read as
// that type and passed on as that type.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    CURL_REAL(curl_easy_setopt);
    if (!real)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = real(handle, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = real(handle, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        result = real(handle, option, va_arg(arguments, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = real(handle, option, va_arg(arguments, curl_off_t));
    } else {
        result = real(handle, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    CURL_REAL(curl_easy_getinfo);
    if (!real)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void* target = va_arg(arguments, void*);
    va_end(arguments);
    return real(handle, info, target);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    CURL_REAL(curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    CURL_REAL(curl_slist_free_all);
    if (real)
        real(list);
}

void curl_free(void* pointer)
{
    CURL_REAL(curl_free);
    if (real)
        real(pointer);
}

CURLM* curl_multi_init()
{
    CURL_REAL(curl_multi_init);
    return real ? real() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    CURL_REAL(curl_multi_cleanup);
    return real ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    CURL_REAL(curl_multi_add_handle);
    return real ? real(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    CURL_REAL(curl_multi_remove_handle);
    return real ? real(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    CURL_REAL(curl_multi_perform);
    return real ? real(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int* ready)
{
    CURL_REAL(curl_multi_poll);
    return real ? real(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
    CURL_REAL(curl_multi_wakeup);
    return real ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    CURL_REAL(curl_multi_info_read);
    return real ? real(multi, queued) : nullptr;
}

CURLU* curl_url()
{
    CURL_REAL(curl_url);
    return real ? real() : nullptr;
}

CURLU* curl_url_dup(UrlDupHandle url)
{
    CURL_REAL(curl_url_dup);
    return real ? real(url) : nullptr;
}

void curl_url_cleanup(CURLU* url)
{
    CURL_REAL(curl_url_cleanup);
    if (real)
        real(url);
}

CURLUcode curl_url_get(UrlGetHandle url, CURLUPart part, char** text, unsigned int flags)
{
    CURL_REAL(curl_url_get);
    return real ? real(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags)
{
    CURL_REAL(curl_url_set);
    return real ? real(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}
