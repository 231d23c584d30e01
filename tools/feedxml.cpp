// SPDX-License-Identifier: MIT
#include "feedxml.h"

#include <cstdio>
#include <fstream>
#include <string_view>

namespace {

class XmlOut {
public:
    void Open(std::string_view element)
    {
        out_ += "  <";
        out_ += element;
    }
    void Attr(std::string_view name, const std::string& value)
    {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        out_ += FeedText(value);
        out_ += '"';
    }
    void Attr(std::string_view name, int value) { Attr(name, std::to_string(value)); }
    void Close() { out_ += "/>\n"; }
    void CloseWithText(std::string_view element, const std::string& text)
    {
        out_ += '>';
        out_ += FeedText(text);
        out_ += "</";
        out_ += element;
        out_ += ">\n";
    }
    std::string& str() { return out_; }

private:
    std::string out_;
};

void WriteTeam(XmlOut& x, std::string_view element, const FeedTeam& team)
{
    x.Open(element);
    x.Attr("runs", team.runs);
    x.Attr("wickets", team.wickets);
    x.Attr("overs", team.overs);
    x.CloseWithText(element, team.name);
}

} // namespace

std::string FeedText(const std::string& text)
{
    std::string clean;
    clean.reserve(text.size());
    const auto byte = [&](size_t i) { return i < text.size() ? (unsigned char)text[i] : 0u; };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            // XML 1.0 has no place for the other C0 controls, escaped or not.
            if ((lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') && lead != '&' &&
                lead != '<' && lead != '>' && lead != '"')
                clean += char(lead);
            ++i;
            continue;
        }
        // A UTF-8 sequence is kept whole when it is well formed and its
        // character is one XML allows; a stray byte goes on its own, as the
        // document says UTF-8 and a parser stops at the first bad byte.
        const size_t length = lead >= 0xc2 && lead < 0xe0   ? 2
                              : lead >= 0xe0 && lead < 0xf0 ? 3
                              : lead >= 0xf0 && lead < 0xf5 ? 4
                                                            : 0;
        char32_t c = length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
        bool good = length > 0;
        for (size_t k = 1; good && k < length; ++k) {
            good = (byte(i + k) & 0xc0) == 0x80;
            c = (c << 6) | (byte(i + k) & 0x3f);
        }
        good = good &&
               c >= (length == 2   ? 0x80u
                     : length == 3 ? 0x800u
                                   : 0x10000u) &&
               c <= 0x10ffff && !(c >= 0xd800 && c < 0xe000) && c != 0xfffe && c != 0xffff;
        if (good) {
            clean.append(text, i, length);
            i += length;
        } else {
            ++i;
        }
    }
    return clean;
}

std::string WriteFeedXml(const FeedCard& card)
{
    XmlOut x;
    x.str() = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scorecard>\n";

    x.Open("currentinnings");
    x.CloseWithText("currentinnings", card.currentInnings);

    x.Open("resulttype");
    x.Attr("winningteam", card.winningTeam);
    x.Attr("wonbywickets", card.wonByWickets);
    x.Attr("message", card.message);
    x.Close();

    x.Open("otherdetail");
    x.Attr("tosswonby", card.tossWonBy);
    x.Attr("matchstatus", card.matchStatus);
    x.Attr("venue", card.venue);
    x.Attr("dated", card.dated);
    x.Close();

    WriteTeam(x, "teamA", card.teamA);
    WriteTeam(x, "teamB", card.teamB);

    for (const FeedBatsman& b : card.batsmen) {
        x.Open("batsman");
        x.Attr("name", b.name);
        x.Attr("runs", b.runs);
        x.Attr("balls", b.balls);
        x.Attr("four", b.four);
        x.Attr("six", b.six);
        x.Attr("outstatus", b.outstatus);
        x.Attr("cb", b.onStrike ? 1 : 0);
        x.Close();
    }

    if (card.bowler) {
        const FeedBowler& b = *card.bowler;
        x.Open("bowler");
        x.Attr("name", b.name);
        x.Attr("overs", b.overs);
        x.Attr("maidens", b.maidens);
        x.Attr("runs", b.runs);
        x.Attr("wickets", b.wickets);
        x.Attr("wides", b.wides);
        x.Attr("noballs", b.noballs);
        x.Close();
    }

    x.str() += "</scorecard>\n";
    return std::move(x.str());
}

bool MakeFeedFolder(const std::filesystem::path& dir, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool SaveFeedDocument(const std::filesystem::path& dir, std::size_t position,
                      const std::string& xml, std::string& error)
{
    char name[32];
    std::snprintf(name, sizeof name, "%05zu.xml", position);
    const std::filesystem::path file = dir / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << xml;
    out.close();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}
