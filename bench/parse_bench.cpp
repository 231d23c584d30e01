// SPDX-License-Identifier: MIT
// Measures ParseScoreXml on a 2 KB score card against libxml2 parsing the
// same bytes alone (same options, reused parser context), in one run.
// Prints the time per parse of each and their ratio.
#include "scorexml.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <vector>

namespace {

// The size is tested before each padding row is added, so the rows stop at the first one that
// reaches 2000 bytes and the closing tags come on top. Row 1 reads runs 23, overs 4.2, player
// Batter 3.
QByteArray Card()
{
    QByteArray card =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<scorecard>\n"
        "  <currentinnings>2</currentinnings>\n"
        "  <resulttype winningteam=\"\" wonbywickets=\"\" message=\"In progress\"/>\n"
        "  <otherdetail tosswonby=\"Team North\" matchstatus=\"Live\" venue=\"City Ground\""
        " dated=\"12/11/2004\"/>\n"
        "  <teamA runs=\"187\" wickets=\"4\" overs=\"38.2\">Team North</teamA>\n"
        "  <teamB runs=\"245\" wickets=\"10\" overs=\"50\">Team South</teamB>\n"
        "  <batsman name=\"Batter One\" runs=\"64\" balls=\"71\" four=\"6\" six=\"1\""
        " outstatus=\"not out\" cb=\"1\"/>\n"
        "  <batsman name=\"Batter Two\" runs=\"12\" balls=\"20\" four=\"1\" six=\"0\""
        " outstatus=\"not out\" cb=\"0\"/>\n"
        "  <bowler name=\"Bowler One\" overs=\"7.2\" maidens=\"1\" runs=\"31\" wickets=\"2\""
        " wides=\"1\" noballs=\"0\"/>\n"
        "  <fallofwickets>\n";
    // Pad to about 2 KB with the kind of extra detail a real card carries.
    for (int i = 1; card.size() < 2000; ++i)
        card += "    <fow wicket=\"" + QByteArray::number(i) + "\" runs=\"" +
                QByteArray::number(20 * i + 3) + "\" overs=\"" + QByteArray::number(4 * i) +
                ".2\" player=\"Batter " + QByteArray::number(i + 2) + "\"/>\n";
    card += "  </fallofwickets>\n</scorecard>\n";
    return card;
}

// Averages over one long run, because a single parse is too short to time well. The loop's own
// cost is included, and calls must be above zero.
template <typename F> double NanosPerCall(F&& f, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}

// Takes a copy, so sorting leaves the caller's samples in order. The list must not be empty; nine
// samples give v[4], the fifth smallest, and an even count gives the upper of the middle two.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    const QByteArray card = Card();
    // Keep these the same as the options ParseScoreXml uses, or the ratio compares different work.
    const int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                        XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();

    auto libxmlAlone = [&] {
        xmlDocPtr doc =
            xmlCtxtReadMemory(ctxt, card.constData(), int(card.size()), nullptr, nullptr, options);
        // The tree belongs to the caller, not to the reused context, so each call frees its own,
        // and that time counts.
        xmlFreeDoc(doc);
    };
    // A fresh score and error string are built on each call, so their cost is in the figure. A
    // failed parse aborts, since timing a rejection would make the ratio meaningless.
    auto parseScore = [&] {
        MatchScore score;
        QString error;
        if (!ParseScoreXml(card, &score, error))
            std::abort();
    };

    const int calls = 20000;
    NanosPerCall(libxmlAlone, calls / 10); // warm up both
    NanosPerCall(parseScore, calls / 10);
    std::vector<double> alone, ours;
    for (int round = 0; round < 9; ++round) { // interleaved, so drift hits both
        alone.push_back(NanosPerCall(libxmlAlone, calls));
        ours.push_back(NanosPerCall(parseScore, calls));
    }
    xmlFreeParserCtxt(ctxt);

    const double a = Median(alone), o = Median(ours);
    std::printf("card: %lld bytes\n", static_cast<long long>(card.size()));
    std::printf("libxml2 alone:  %8.0f ns per parse\n", a);
    std::printf("ParseScoreXml:  %8.0f ns per parse\n", o);
    // For example, medians of 10000 and 14000 ns print 1.40. The target is only printed; the exit
    // status stays 0 either way.
    std::printf("ratio:          %8.2f (target: at most 1.5)\n", o / a);
    return 0;
}
