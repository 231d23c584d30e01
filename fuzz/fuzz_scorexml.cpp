// Any bytes as a feed page, straight into the parser.

#include "scorecheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzzcheck::CheckParse(text);
    return 0;
}
