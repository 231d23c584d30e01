// SPDX-License-Identifier: MIT
// Any bytes as a fetched body: cleaned as the monitor cleans a page before
// reading it, checked against a plain reference of the three passes, then
// parsed as the monitor does.

#include "scorecheck.h"
#include "scorexml.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// One left-to-right pass that drops every occurrence of `what` it meets,
// without looking again at what the removal joins together.
std::string Without(std::string_view text, std::string_view what)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, what.size()) == what) {
            i += what.size();
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::string expected = Without(Without(Without(body, "<br>"), "<BR>"), "&");

    QByteArray page(body.data(), qsizetype(body.size()));
    CleanScorePage(page);

    FUZZ_CHECK(std::string_view(page.constData(), std::size_t(page.size())) == expected);
    FUZZ_CHECK(!page.contains('&'));
    FUZZ_CHECK(std::size_t(page.size()) <= size);

    fuzzcheck::CheckParse(page);
    return 0;
}
