// SPDX-License-Identifier: MIT
#include "cricsheetreader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A five-day Test, the longest match, takes under a megabyte of Cricsheet
// JSON (780 KB the largest seen); 4 MiB leaves room for any match and
// refuses what could only be a mistake, a device or an endless pipe among
// them, before it fills the memory.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
constexpr qint64 kReadStep = 256 * 1024;
// Qt's parsed document takes some 17 bytes a value and a few hundred an
// object or list that holds anything: a file of nothing but tiny values or
// lists would take many times its size. A delivery is about 15 values and 2
// or 3 objects; the longest match, some 85,000 values and 14,000 objects.
constexpr qsizetype kMaxValues = 600000;
constexpr qsizetype kMaxContainers = 60000;
constexpr int kMaxRuns = 1000; // on one delivery, or a penalty, or a margin
// The longest match ever played had about 5,500 deliveries; every one of
// them becomes a card or more, so a file with far more is no match.
constexpr qsizetype kMaxDeliveries = 20000;
// A Test has four innings, a tie's super overs a few more.
constexpr qsizetype kMaxInnings = 20;
// Longer than any name of a team, player or ground, with room for a city; a
// text is cut to it before it is copied into the match, and so into every
// card it goes on.
constexpr qsizetype kMaxTextUnits = 100;
// The lists of which the feed uses only the length or the first entries: the
// rest is not kept.
constexpr qsizetype kMaxListed = 30;  // players of a side, absent hurt
constexpr qsizetype kMaxFielders = 2; // only the first is named
constexpr qsizetype kMaxWickets = 2;  // on one delivery
constexpr qsizetype kMaxBowlOut = 100;
constexpr qsizetype kMaxMiscounted = 1000;

// Thrown inside the reader only, with where and what; Read turns it into the
// one-line message.
struct Bad {
    std::string what;
};

// Every text of the file ends up on a card or in a message: a control
// character (NUL, a tab, a line break...) would break the card's XML or the
// message's one line, so each one becomes a space. Cut to kMaxTextUnits,
// never inside a surrogate pair.
std::string Text(QString s)
{
    if (s.size() > kMaxTextUnits)
        s.truncate(s.at(kMaxTextUnits).isLowSurrogate() ? kMaxTextUnits - 1 : kMaxTextUnits);
    for (QChar& c : s) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return s.toStdString();
}

// `v` as a name: text with more than blanks once cleaned.
std::optional<std::string> Name(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    std::string name = Text(v.toString());
    if (name.find_first_not_of(' ') == std::string::npos)
        return std::nullopt;
    return name;
}

// A message as one line, whatever the file's name holds.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = ' ';
    }
    return text;
}

// Counts the JSON's values and its objects and lists (outside its strings),
// before it is parsed: true when it holds more than any match.
bool TooManyValues(const QByteArray& json)
{
    qsizetype values = 0, containers = 0;
    bool inString = false, escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++values;
            if (++containers > kMaxContainers)
                return true;
        } else if (c == ',' || c == ':') {
            if (++values > kMaxValues)
                return true;
        }
    }
    return false;
}

// `value` as an object, or `what` thrown when it is none.
QJsonObject AsObject(const QJsonValue& value, const std::string& what)
{
    if (!value.isObject())
        throw Bad{what};
    return value.toObject();
}

QJsonObject Object(const QJsonObject& parent, const char* key, const std::string& where)
{
    const QJsonValue v = parent.value(QLatin1String(key));
    if (!v.isObject())
        throw Bad{where + "\"" + key + "\" is missing or not an object"};
    return v.toObject();
}

QJsonArray Array(const QJsonObject& parent, const char* key, const std::string& where)
{
    const QJsonValue v = parent.value(QLatin1String(key));
    if (!v.isArray())
        throw Bad{where + "\"" + key + "\" is missing or not a list"};
    return v.toArray();
}

std::string String(const QJsonObject& parent, const char* key, const std::string& where)
{
    std::optional<std::string> name = Name(parent.value(QLatin1String(key)));
    if (!name)
        throw Bad{where + "\"" + key + "\" is missing or not a name"};
    return std::move(*name);
}

std::string OptionalString(const QJsonObject& parent, const char* key)
{
    const QJsonValue v = parent.value(QLatin1String(key));
    return v.isString() ? Text(v.toString()) : std::string();
}

int Whole(const QJsonValue& v, const std::string& what, int low, int high)
{
    // Older files write some numbers as text ("balls": "7").
    bool ok = v.isDouble();
    double d = v.toDouble();
    if (v.isString())
        d = v.toString().toDouble(&ok);
    if (!ok || d != std::floor(d) || d < low || d > high)
        throw Bad{what + " is not a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high)};
    return int(d);
}

int Number(const QJsonObject& parent, const char* key, const std::string& where, int low, int high)
{
    const QJsonValue v = parent.value(QLatin1String(key));
    if (v.isUndefined())
        throw Bad{where + "\"" + key + "\" is missing"};
    return Whole(v, where + "\"" + key + "\"", low, high);
}

int OptionalNumber(const QJsonObject& parent, const char* key, const std::string& where, int low,
                   int high)
{
    const QJsonValue v = parent.value(QLatin1String(key));
    return v.isUndefined() || v.isNull() ? 0 : Whole(v, where + "\"" + key + "\"", low, high);
}

std::optional<int> MaybeNumber(const QJsonObject& parent, const char* key, const std::string& where,
                               int low, int high)
{
    const QJsonValue v = parent.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return Whole(v, where + "\"" + key + "\"", low, high);
}

bool Flag(const QJsonObject& parent, const char* key)
{
    return parent.value(QLatin1String(key)).toBool(false);
}

CricsheetWicket ReadWicket(const QJsonValue& value, const std::string& where)
{
    const QJsonObject w = AsObject(value, where + "a wicket is not an object");
    CricsheetWicket wicket;
    wicket.playerOut = String(w, "player_out", where);
    wicket.kind = String(w, "kind", where);
    for (const QJsonValue f : w.value(QLatin1String("fielders")).toArray()) {
        if (qsizetype(wicket.fielders.size()) >= kMaxFielders)
            break;
        // {"name": ...} since data_version 1.0; a plain name is taken too.
        if (std::optional<std::string> name =
                Name(f.isObject() ? f.toObject().value(QLatin1String("name")) : f))
            wicket.fielders.push_back(std::move(*name));
    }
    return wicket;
}

CricsheetBall ReadBall(const QJsonValue& value, const std::string& where)
{
    const QJsonObject d = AsObject(value, where + "not an object");
    CricsheetBall ball;
    ball.batter = String(d, "batter", where);
    ball.nonStriker = String(d, "non_striker", where);
    ball.bowler = String(d, "bowler", where);
    const QJsonObject runs = Object(d, "runs", where);
    ball.batRuns = Number(runs, "batter", where + "runs: ", 0, kMaxRuns);
    const int extras = Number(runs, "extras", where + "runs: ", 0, kMaxRuns);
    ball.totalRuns = Number(runs, "total", where + "runs: ", 0, 2 * kMaxRuns);
    ball.nonBoundary = Flag(runs, "non_boundary");
    const QJsonValue extrasValue = d.value(QLatin1String("extras"));
    if (extrasValue.isObject()) {
        const QJsonObject e = extrasValue.toObject();
        const std::string at = where + "extras: ";
        ball.wides = OptionalNumber(e, "wides", at, 0, kMaxRuns);
        ball.noBalls = OptionalNumber(e, "noballs", at, 0, kMaxRuns);
        ball.byes = OptionalNumber(e, "byes", at, 0, kMaxRuns);
        ball.legByes = OptionalNumber(e, "legbyes", at, 0, kMaxRuns);
        ball.penalty = OptionalNumber(e, "penalty", at, 0, kMaxRuns);
    }
    // The parts must make the whole, or the totals could not be trusted.
    if (ball.wides + ball.noBalls + ball.byes + ball.legByes + ball.penalty != extras ||
        ball.batRuns + extras != ball.totalRuns)
        throw Bad{where + "runs and extras do not add up"};
    const QJsonValue wickets = d.value(QLatin1String("wickets"));
    if (!wickets.isUndefined() && !wickets.isArray())
        throw Bad{where + "\"wickets\" is not a list"};
    if (wickets.toArray().size() > kMaxWickets)
        throw Bad{where + "more wickets than one delivery can take"};
    for (const QJsonValue w : wickets.toArray())
        ball.wickets.push_back(ReadWicket(w, where));
    return ball;
}

CricsheetInnings ReadInnings(const QJsonValue& value, int number, const CricsheetMatch& match,
                             qsizetype& deliveries)
{
    const std::string where = "innings " + std::to_string(number) + ": ";
    const QJsonObject o = AsObject(value, where + "not an object");
    CricsheetInnings innings;
    innings.team = String(o, "team", where);
    if (innings.team != match.teams[0] && innings.team != match.teams[1])
        throw Bad{where + "\"" + innings.team + "\" is not one of the two teams"};
    innings.declared = Flag(o, "declared");
    innings.forfeited = Flag(o, "forfeited");
    innings.superOver = Flag(o, "super_over");
    const QJsonValue absent = o.value(QLatin1String("absent_hurt"));
    if (!absent.isUndefined() && !absent.isArray())
        throw Bad{where + "\"absent_hurt\" is not a list"};
    for (const QJsonValue player : absent.toArray()) {
        std::optional<std::string> name = Name(player);
        if (!name)
            throw Bad{where + "\"absent_hurt\": a player is not a name"};
        if (qsizetype(innings.absentHurt.size()) < kMaxListed)
            innings.absentHurt.insert(std::move(*name));
    }
    const QJsonObject penalty = o.value(QLatin1String("penalty_runs")).toObject();
    innings.penaltyBefore = OptionalNumber(penalty, "pre", where + "penalty_runs: ", 0, kMaxRuns);
    innings.penaltyAfter = OptionalNumber(penalty, "post", where + "penalty_runs: ", 0, kMaxRuns);
    const QJsonValue target = o.value(QLatin1String("target"));
    if (target.isObject()) {
        const QJsonObject t = target.toObject();
        innings.targetRuns = MaybeNumber(t, "runs", where + "target: ", 1, 100000);
        const QJsonValue overs = t.value(QLatin1String("overs"));
        if (overs.isDouble()) {
            // A reduced chase can end mid-over: 46.4 is 46 overs and 4 balls.
            const double whole = std::floor(overs.toDouble());
            const int balls = int(std::lround((overs.toDouble() - whole) * 10));
            if (whole < 0 || whole > 1000 || balls < 0 || balls >= match.ballsPerOver)
                throw Bad{where + "target: \"overs\" is not a number of overs"};
            innings.targetBalls = int(whole) * match.ballsPerOver + balls;
        }
    }
    const QJsonValue miscounted = o.value(QLatin1String("miscounted_overs"));
    if (miscounted.isObject()) {
        for (const QString& key : miscounted.toObject().keys()) {
            bool ok = false;
            const int over = key.toInt(&ok);
            if (ok && qsizetype(innings.miscountedOvers.size()) < kMaxMiscounted)
                innings.miscountedOvers.insert(over);
        }
    }
    const QJsonValue overs = o.value(QLatin1String("overs"));
    if (overs.isUndefined() && innings.forfeited)
        return innings;
    const QJsonArray overList = Array(o, "overs", where);
    for (qsizetype i = 0; i < overList.size(); ++i) {
        const QJsonObject over = AsObject(overList[i], where + "an over is not an object");
        CricsheetOver out;
        out.number = Number(over, "over", where, 0, 100000);
        const std::string at = where + "over " + std::to_string(out.number) + ": ";
        const QJsonArray balls = Array(over, "deliveries", at);
        // Counted before they are read: one innings alone may hold the file.
        deliveries += balls.size();
        if (deliveries > kMaxDeliveries)
            throw Bad{"more deliveries than any match has"};
        for (qsizetype b = 0; b < balls.size(); ++b)
            out.balls.push_back(
                ReadBall(balls[b], at + "delivery " + std::to_string(b + 1) + ": "));
        if (out.balls.empty())
            throw Bad{at + "no deliveries"};
        innings.overs.push_back(std::move(out));
    }
    return innings;
}

void ReadOutcome(const QJsonObject& info, CricsheetMatch& match)
{
    const QJsonObject o = info.value(QLatin1String("outcome")).toObject();
    CricsheetOutcome& out = match.outcome;
    out.winner = OptionalString(o, "winner");
    out.result = OptionalString(o, "result");
    out.method = OptionalString(o, "method");
    out.eliminator = OptionalString(o, "eliminator");
    out.bowlOut = OptionalString(o, "bowl_out");
    const QJsonObject by = o.value(QLatin1String("by")).toObject();
    out.byRuns = MaybeNumber(by, "runs", "outcome: ", 0, 100000);
    out.byWickets = MaybeNumber(by, "wickets", "outcome: ", 0, 100);
    out.byInnings = MaybeNumber(by, "innings", "outcome: ", 0, 10);
}

void ReadInfo(const QJsonObject& info, CricsheetMatch& match)
{
    const std::string where = "info: ";
    const QJsonArray teams = Array(info, "teams", where);
    if (teams.size() != 2)
        throw Bad{where + "\"teams\" does not name two teams"};
    for (const QJsonValue t : teams) {
        std::optional<std::string> team = Name(t);
        if (!team)
            throw Bad{where + "a team is not a name"};
        match.teams.push_back(std::move(*team));
    }
    if (match.teams.size() != 2 || match.teams[0] == match.teams[1])
        throw Bad{where + "\"teams\" does not name two teams"};
    match.matchType = OptionalString(info, "match_type");
    match.overs = MaybeNumber(info, "overs", where, 1, 1000);
    match.ballsPerOver = MaybeNumber(info, "balls_per_over", where, 1, 12).value_or(6);
    match.venue = OptionalString(info, "venue");
    match.city = OptionalString(info, "city");
    const QJsonArray dates = info.value(QLatin1String("dates")).toArray();
    if (!dates.isEmpty())
        match.date = Text(dates.first().toString());
    const QJsonObject toss = info.value(QLatin1String("toss")).toObject();
    match.tossWinner = OptionalString(toss, "winner");
    match.tossDecision = OptionalString(toss, "decision");
    ReadOutcome(info, match);
    for (const QJsonValue b : info.value(QLatin1String("bowl_out")).toArray()) {
        if (qsizetype(match.bowlOut.size()) >= kMaxBowlOut)
            break;
        const QJsonObject ball = b.toObject();
        match.bowlOut.push_back(
            {OptionalString(ball, "bowler"), OptionalString(ball, "outcome") == "hit"});
    }
    const QJsonObject players = info.value(QLatin1String("players")).toObject();
    for (auto it = players.begin(); it != players.end(); ++it) {
        // Only the two sides' lists are used, and only their length.
        const std::string team = Text(it.key());
        if (team != match.teams[0] && team != match.teams[1])
            continue;
        auto& list = match.players[team];
        for (const QJsonValue p : it.value().toArray()) {
            if (qsizetype(list.size()) >= kMaxListed)
                break;
            list.push_back(Text(p.toString()));
        }
    }
}

bool Parse(const QByteArray& json, const std::string& name, QJsonDocument& doc, std::string& error);
bool Walk(const QJsonDocument& doc, const std::string& name, CricsheetMatch& match,
          std::string& error);

} // namespace

bool CricsheetReader::ReadFile(const std::filesystem::path& file, CricsheetMatch& match,
                               std::string& error)
{
    const std::string name = OneLine(file.string());
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = name + ": cannot read: " + Text(in.errorString());
        return false;
    }
    const std::string tooLarge = name + ": not Cricsheet JSON: larger than any match";
    if (in.size() > kMaxFileBytes) {
        error = tooLarge;
        return false;
    }
    // A pipe or a device tells no size: read in steps, never more than one
    // byte past the largest match.
    QByteArray json;
    json.reserve(qsizetype(in.size()));
    while (json.size() <= kMaxFileBytes) {
        const QByteArray step = in.read(std::min(kReadStep, kMaxFileBytes + 1 - json.size()));
        if (step.isEmpty())
            break;
        json += step;
    }
    if (in.error() != QFileDevice::NoError) {
        error = name + ": cannot read: " + Text(in.errorString());
        return false;
    }
    if (json.size() > kMaxFileBytes) {
        error = tooLarge;
        return false;
    }
    QJsonDocument doc;
    if (!Parse(json, name, doc, error))
        return false;
    // The parsed document holds all it says: the text goes before the
    // match is made from it.
    json = QByteArray();
    return Walk(doc, name, match, error);
}

bool CricsheetReader::Read(const QByteArray& json, const std::string& name, CricsheetMatch& match,
                           std::string& error)
{
    QJsonDocument doc;
    return Parse(json, name, doc, error) && Walk(doc, name, match, error);
}

namespace {

bool Parse(const QByteArray& json, const std::string& name, QJsonDocument& doc, std::string& error)
{
    const std::string file = OneLine(name);
    if (TooManyValues(json)) {
        error = file + ": not Cricsheet JSON: more values than any match has";
        return false;
    }
    QJsonParseError parseError;
    doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A file that is cut short ends inside an object, list or string.
        const bool cutShort =
            parseError.offset >= json.trimmed().size() - 1 && !json.trimmed().isEmpty();
        error =
            file +
            (cutShort ? ": cut short (the JSON ends at byte "
                      : ": not Cricsheet JSON (" + Text(parseError.errorString()) + " at byte ") +
            std::to_string(parseError.offset) + ")";
        return false;
    }
    if (!doc.isObject()) {
        error = file + ": not Cricsheet JSON (not an object)";
        return false;
    }
    return true;
}

bool Walk(const QJsonDocument& doc, const std::string& name, CricsheetMatch& match,
          std::string& error)
{
    const std::string file = OneLine(name);
    CricsheetMatch read;
    try {
        const QJsonObject root = doc.object();
        ReadInfo(Object(root, "info", {}), read);
        const QJsonArray innings = Array(root, "innings", {});
        if (innings.size() > kMaxInnings)
            throw Bad{"more innings than any match has"};
        qsizetype deliveries = 0;
        for (qsizetype i = 0; i < innings.size(); ++i)
            read.innings.push_back(ReadInnings(innings[i], int(i + 1), read, deliveries));
    } catch (const Bad& bad) {
        error = file + ": not Cricsheet JSON: " + bad.what;
        return false;
    }
    match = std::move(read);
    return true;
}

} // namespace
