// SPDX-License-Identifier: MIT
#include "cricketdata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Far above any real count, low enough that sums of a few never overflow.
constexpr double kMaxCount = 1e6;

// A text as the card may show it: control characters (C0, DEL, C1) turned
// to blanks, blanks evened, cut to kMaxProviderTextBytes at a UTF-8
// boundary.
std::string CleanText(const QString& raw)
{
    QString text = raw;
    for (QChar& c : text) {
        // Swapping the character for a blank, rather than dropping it, keeps the words on both
        // sides apart: "a", BEL, "b" becomes "a b".
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    // simplified() comes after the loop so that the blanks put in above are trimmed and merged
    // with their neighbours too.
    std::string utf8 = text.simplified().toStdString();
    if (utf8.size() > kMaxProviderTextBytes) {
        size_t cut = kMaxProviderTextBytes;
        // utf8[cut] is the first byte to be dropped. While it is a continuation byte (10xxxxxx)
        // the cut lies inside a character, so it moves back to that character's lead byte. A
        // three-byte character at bytes 198 to 200 moves the cut from 200 to 198 and is dropped
        // whole.
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.resize(cut);
        // The cut may fall just behind a blank between two words, which simplified() had rightly
        // left in place.
        while (!utf8.empty() && utf8.back() == ' ')
            utf8.pop_back();
    }
    return utf8;
}

// A text field; a number stands for its digits, anything else is empty.
std::string Text(const QJsonValue& v)
{
    if (v.isString())
        return CleanText(v.toString());
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return CleanText(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
    return {};
}

// The one place that decides what counts as a number; Count, Counter, Overs and Flag build on it.
// A string has to be numeric as a whole once trimmed, so " 12 " gives 12 and "12 runs" gives
// nothing.
std::optional<double> Number(const QJsonValue& v)
{
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// A count: a number or a numeric string, cut to [0, kMaxCount]; 0 otherwise.
int Count(const QJsonValue& v)
{
    const std::optional<double> d = Number(v);
    if (!d)
        return 0;
    // The clamp has to come before the conversion, as converting a double that int cannot hold is
    // undefined. A fraction is cut off, so 3.9 counts as 3.
    return int(std::clamp(*d, 0.0, kMaxCount));
}

// Keeps "not told" (-1) apart from a real 0, which Count alone would merge. A missing key yields
// an undefined value that Number refuses; a negative number that was sent is clamped to 0, not
// passed on as -1.
int Counter(const QJsonObject& info, const char* key)
{
    const QJsonValue v = info.value(QLatin1String(key));
    return Number(v) ? Count(v) : -1;
}

// Overs as "17.4" or "11": whole overs, then the balls of the over under way
// if any. Anything that does not read as that is "0".
std::string Overs(const QJsonValue& v)
{
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        const QString whole = dot < 0 ? s : s.left(dot);
        const QString balls = dot < 0 ? QString() : s.mid(dot + 1);
        const auto digits = [](const QString& t, qsizetype most) {
            if (t.isEmpty() || t.size() > most)
                return false;
            for (const QChar c : t) {
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return false;
            }
            return true;
        };
        // A string that already reads as overs is handled by its digits, without a detour through
        // a double. Six digits at most keep toInt() in range. "017.4" gives "17.4" and "17.0"
        // gives "17"; "17.43" has too many digits of balls and falls through to the number path
        // below.
        if (digits(whole, 6) && (dot < 0 || digits(balls, 1))) {
            const std::string w = std::to_string(whole.toInt());
            return balls.isEmpty() || balls == QLatin1String("0") ? w
                                                                  : w + "." + balls.toStdString();
        }
    }
    const std::optional<double> d = Number(v);
    // The upper bound keeps the tenths computed below within a long.
    if (!d || *d < 0 || *d >= kMaxCount)
        return "0";
    // One place: 17.4 is held as 17.399999..., and only one digit of balls
    // means anything.
    const long tenths = std::lround(*d * 10);
    // The tenths are split again into overs and balls: 17.4 gives 174, so 17 and 4, written
    // "17.4"; 11 gives 110, written "11" without a ".0".
    const std::string w = std::to_string(tenths / 10);
    return tenths % 10 == 0 ? w : w + "." + std::to_string(tenths % 10);
}

bool Flag(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool();
    // A string is settled in this branch: "true" in any case or exactly "1" is true, and other
    // text is false, even a numeric one such as "2". The non-zero rule below is for JSON numbers.
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               s == QLatin1String("1");
    }
    const std::optional<double> d = Number(v);
    return d && *d != 0;
}

// "2026-12-16".
bool IsoDate(const std::string& s)
{
    if (s.size() != 10)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The conditional picks the test by position: a dash at 4 and 7, a digit elsewhere. Only
        // the shape is checked, so "2026-99-99" passes.
        if (i == 4 || i == 7 ? s[i] != '-' : s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// A player is {id, name}; a bare name is taken too.
std::string PlayerName(const QJsonValue& v)
{
    if (v.isObject())
        return Text(v.toObject().value(QLatin1String("name")));
    // Text would turn a number into its digits, so the string test keeps a bare number from
    // becoming a player's name.
    return v.isString() ? Text(v) : std::string();
}

// toObject() gives an empty object for a missing key or another type, so lookups can be chained
// without checks; List does the same with an empty array.
QJsonObject Field(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toObject();
}

QJsonArray List(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toArray();
}

std::string TextOf(const QJsonObject& o, const char* key)
{
    return Text(o.value(QLatin1String(key)));
}

int CountOf(const QJsonObject& o, const char* key)
{
    return Count(o.value(QLatin1String(key)));
}

CdBatter ReadBatter(const QJsonObject& o)
{
    CdBatter b;
    b.name = PlayerName(o.value(QLatin1String("batsman")));
    b.dismissalText = TextOf(o, "dismissal-text");
    b.runs = CountOf(o, "r");
    b.balls = CountOf(o, "b");
    b.fours = CountOf(o, "4s");
    b.sixes = CountOf(o, "6s");
    return b;
}

CdBowler ReadBowler(const QJsonObject& o)
{
    CdBowler b;
    b.name = PlayerName(o.value(QLatin1String("bowler")));
    // Overs must not go through Count, which would cut 3.4 down to 3 and lose the balls.
    b.overs = Overs(o.value(QLatin1String("o")));
    b.maidens = CountOf(o, "m");
    b.runs = CountOf(o, "r");
    b.wickets = CountOf(o, "w");
    b.noballs = CountOf(o, "nb");
    b.wides = CountOf(o, "wd");
    return b;
}

// The objects of a list, at most `most` of them; other elements are skipped.
template <typename T, typename Read>
std::vector<T> Objects(const QJsonArray& list, size_t most, Read read)
{
    std::vector<T> out;
    for (const QJsonValue v : list) {
        // The limit counts the objects kept, not the elements passed over, so stray elements use
        // up no room.
        if (out.size() >= most)
            break;
        if (v.isObject())
            out.push_back(read(v.toObject()));
    }
    return out;
}

// Reads a match for both calls. They differ in the scorecard alone, which is left empty when
// withScorecard is false.
CdMatch ReadMatch(const QJsonObject& o, bool withScorecard)
{
    CdMatch m;
    m.id = TextOf(o, "id");
    m.name = TextOf(o, "name");
    m.matchType = QString::fromStdString(TextOf(o, "matchType")).toLower().toStdString();
    m.status = TextOf(o, "status");
    m.venue = TextOf(o, "venue");
    m.date = TextOf(o, "date");
    m.dateTimeGmt = TextOf(o, "dateTimeGMT");
    // substr() on a shorter text returns what there is, and IsoDate then refuses it by its length.
    // "2026-12-16T14:30:00" gives the date "2026-12-16".
    if (m.date.empty() && IsoDate(m.dateTimeGmt.substr(0, 10)))
        m.date = m.dateTimeGmt.substr(0, 10);

    // Empty names are skipped before counting, so the list "", "A", "B" still gives both A and B.
    for (const QJsonValue v : List(o, "teams")) {
        const std::string team = Text(v);
        if (m.teams.size() < 2 && !team.empty())
            m.teams.push_back(team);
    }
    if (m.teams.empty()) {
        // teamInfo names the sides too, in whatever order.
        for (const QJsonValue v : List(o, "teamInfo")) {
            const std::string team = TextOf(v.toObject(), "name");
            if (m.teams.size() < 2 && !team.empty())
                m.teams.push_back(team);
        }
    }

    m.score = Objects<CdTotal>(List(o, "score"), kMaxProviderInnings, [](const QJsonObject& s) {
        return CdTotal{.inning = TextOf(s, "inning"),
                       .runs = CountOf(s, "r"),
                       .wickets = CountOf(s, "w"),
                       .overs = Overs(s.value(QLatin1String("o")))};
    });
    m.tossWinner = TextOf(o, "tossWinner");
    m.tossChoice = QString::fromStdString(TextOf(o, "tossChoice")).toLower().toStdString();
    m.matchWinner = TextOf(o, "matchWinner");
    m.matchStarted = Flag(o.value(QLatin1String("matchStarted")));
    m.matchEnded = Flag(o.value(QLatin1String("matchEnded")));
    if (!withScorecard)
        return m;

    // Both levels are bounded, the innings and the rows within each, so a scorecard holds at most
    // kMaxProviderInnings times kMaxProviderRows batters, and as many bowlers.
    m.scorecard =
        Objects<CdInnings>(List(o, "scorecard"), kMaxProviderInnings, [](const QJsonObject& s) {
            CdInnings inn;
            inn.inning = TextOf(s, "inning");
            inn.batting = Objects<CdBatter>(List(s, "batting"), kMaxProviderRows, ReadBatter);
            inn.bowling = Objects<CdBowler>(List(s, "bowling"), kMaxProviderRows, ReadBowler);
            return inn;
        });
    return m;
}

} // namespace

bool ReadCricketDataAnswer(const QByteArray& body, CdCall call, CdAnswer& answer,
                           std::string& error)
{
    // Checked before parsing, so an oversized body costs no parsing time or memory.
    if (body.size() > kMaxProviderAnswerBytes) {
        error = "the answer is too large (" + std::to_string(body.size()) + " bytes)";
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = "the answer is not JSON: " + CleanText(parse.errorString()) + " at byte " +
                std::to_string(parse.offset);
        return false;
    }
    if (!doc.isObject()) {
        error = "the answer is not a JSON object";
        return false;
    }
    const QJsonObject root = doc.object();
    const QJsonValue status = root.value(QLatin1String("status"));
    if (!status.isString()) {
        error = "the answer has no status";
        return false;
    }

    // Everything is gathered in a local and moved to the caller at the very end, which is how a
    // false return leaves `answer` untouched.
    CdAnswer read;
    // Any other status text is a refusal, not an error: the function still returns true, with the
    // reason and counters filled for ClassifyRefusal.
    read.success =
        status.toString().trimmed().compare(QLatin1String("success"), Qt::CaseInsensitive) == 0;
    read.reason = TextOf(root, "reason");
    const QJsonObject info = Field(root, "info");
    // The counters are read before the success test because a refusal carries them as well.
    read.info.hitsToday = Counter(info, "hitsToday");
    read.info.hitsLimit = Counter(info, "hitsLimit");
    read.info.hitsUsed = Counter(info, "hitsUsed");

    if (read.success) {
        const QJsonValue data = root.value(QLatin1String("data"));
        // A `data` that is not an array becomes an empty list here, so this call succeeds with no
        // matches, whereas MatchScorecard reports an error for a wrong type.
        if (call == CdCall::CurrentMatches) {
            read.matches =
                Objects<CdMatch>(data.toArray(), kMaxProviderMatches,
                                 [](const QJsonObject& o) { return ReadMatch(o, false); });
        } else {
            if (!data.isObject()) {
                error = "the answer holds no match";
                return false;
            }
            CdMatch match = ReadMatch(data.toObject(), true);
            // Any one of the four is enough to show something: a match with a toss but no ball yet
            // is accepted, and so is one that ended without an innings.
            if (match.scorecard.empty() && match.score.empty() && match.tossWinner.empty() &&
                !match.matchEnded) {
                error = "the answer holds no innings and no toss";
                return false;
            }
            read.match = std::move(match);
        }
    }
    // The error is cleared as well, so a message from an earlier failed read does not outlive a
    // good one.
    answer = std::move(read);
    error.clear();
    return true;
}

std::vector<CdMatch> LiveMatches(const std::vector<CdMatch>& matches)
{
    std::vector<CdMatch> live;
    for (const CdMatch& m : matches) {
        if (m.matchStarted && !m.matchEnded)
            live.push_back(m);
    }
    return live;
}

std::string TeamsText(const CdMatch& match)
{
    // Both names must be there; a single known team falls back to the match's own name rather than
    // giving half a pairing.
    if (match.teams.size() >= 2 && !match.teams[0].empty() && !match.teams[1].empty())
        return match.teams[0] + " v " + match.teams[1];
    return match.name;
}

// The order of the tests decides when a reason fits several kinds: "API key exceeded its hits"
// mentions a key but is UsedUp, since the allowance is tested first.
CdRefusal ClassifyRefusal(const std::string& reason, const CdInfo& info)
{
    std::string lower;
    for (const char c : reason)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&lower](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* word) { return lower.find(word) != std::string::npos; });
    };
    // The counters can settle it whatever the words say: 100 of 100 is UsedUp. The range checks
    // keep two unknown counters out, as -1 >= -1 would hold.
    if ((info.hitsToday >= 0 && info.hitsLimit > 0 && info.hitsToday >= info.hitsLimit) ||
        has({"limit", "hits", "exceed", "quota", "credit"}))
        return CdRefusal::UsedUp;
    // "unauthori" is cut short to match both the "-ised" and "-ized" spellings.
    if (has({"key", "unauthori", "forbidden", "denied"}))
        return CdRefusal::Key;
    if (has({"match", " id", "id ", "not found", "no data"}))
        return CdRefusal::Match;
    return CdRefusal::Other;
}
