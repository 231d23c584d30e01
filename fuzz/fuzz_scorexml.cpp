// SPDX-License-Identifier: MIT
// Any bytes as a feed page, straight into the parser, and the same bytes
// read through a whole document tree: both must give the same verdict and
// the same card.

#include "scorecheck.h"
#include "treereference.h"

#include <cstddef>
#include <cstdint>

namespace {

// The streaming reader refuses a page whose DTD defaults put more than
// this into the card; the tree takes them all.
constexpr size_t kDefaultedBudget = size_t(4) << 20;

void CompareWithTree(const QByteArray& text, const QByteArray& charset = {})
{
    const bool ok = fuzzcheck::CheckParse(text, charset);
    MatchScore streamed;
    QString error;
    PageFacts facts;
    FUZZ_CHECK(ParseScoreXml(text, &streamed, error, charset, &facts) == ok);
    FUZZ_CHECK(facts.parsedBytes >= text.size());
    MatchScore tree;
    size_t attributeBytes = 0;
    bool cardElement = false;
    const bool treeOk = treereference::Parse(text, charset, &tree, &attributeBytes, &cardElement);
    if (treeOk && !ok && attributeBytes > kDefaultedBudget)
        return;
    if (treeOk != ok) {
        std::fprintf(stderr, "stream %d, tree %d\n", ok, treeOk);
        FUZZ_CHECK(treeOk == ok);
    }
    if (ok && !fuzzcheck::SameScore(streamed, tree)) {
        std::fprintf(stderr, "stream: %s\ntree:   %s\n", qPrintable(fuzzcheck::Describe(streamed)),
                     qPrintable(fuzzcheck::Describe(tree)));
        FUZZ_CHECK(fuzzcheck::SameScore(streamed, tree));
    }
    if (ok)
        FUZZ_CHECK(facts.cardElement == cardElement);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    CompareWithTree(text);
    // A page that is not UTF-8 and declares nothing is read in the charset
    // of the response: a multi-byte one takes the converter's other road.
    CompareWithTree(text, "Shift_JIS");
    return 0;
}
