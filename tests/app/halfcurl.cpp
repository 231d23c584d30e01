// SPDX-License-Identifier: MIT
// A shared library that is not the whole of libcurl: a few of its functions
// and not the rest, as an old or cut-down build would be. The tests' loader
// is pointed at it; nothing calls these.
extern "C" {
int curl_global_init(long)
{
    return 2; // CURLE_FAILED_INIT
}
void* curl_easy_init()
{
    return nullptr;
}
}
