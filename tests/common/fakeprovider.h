// SPDX-License-Identifier: MIT
#pragma once

// A made-up CricketData.org on 127.0.0.1, for the live feed's tests: it
// answers currentMatches and match_scorecard with the match state a test
// sets, checks the key, counts the calls and the day's hits as the provider
// does, and fails in the ways a test asks for. The matches are built with the
// small helpers of namespace fakecd, with invented teams and players.

#include "faultserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <memory>
#include <mutex>

namespace fakecd {

// A batting row; `dismissal` is "batting", "not out" or how the batter was out.
inline QJsonObject Batter(const QString& name, const QString& dismissal, int runs, int balls,
                          int fours = 0, int sixes = 0)
{
    return {{"batsman", QJsonObject{{"id", name.toLower().replace(' ', '-')}, {"name", name}}},
            {"dismissal-text", dismissal},
            {"r", runs},
            {"b", balls},
            {"4s", fours},
            {"6s", sixes},
            {"sr", balls ? 100.0 * runs / balls : 0.0}};
}

// A bowling row; `overs` as the provider writes it ("3.4", "2").
inline QJsonObject Bowler(const QString& name, const QString& overs, int runs, int wickets,
                          int maidens = 0, int noballs = 0, int wides = 0)
{
    return {{"bowler", QJsonObject{{"id", name.toLower().replace(' ', '-')}, {"name", name}}},
            {"o", overs.toDouble()},
            {"m", maidens},
            {"r", runs},
            {"w", wickets},
            {"nb", noballs},
            {"wd", wides},
            {"eco", 0}};
}

// One element of `scorecard`; `inning` is "Northfield Inning 1".
inline QJsonObject Innings(const QString& inning, const QJsonArray& batting,
                           const QJsonArray& bowling)
{
    return {{"inning", inning},
            {"batting", batting},
            {"bowling", bowling},
            {"extras", QJsonObject{{"r", 0}, {"b", 0}}},
            {"totals", QJsonObject{}}};
}

// One element of `score`.
inline QJsonObject Total(const QString& inning, int runs, int wickets, const QString& overs)
{
    return {{"inning", inning}, {"r", runs}, {"w", wickets}, {"o", overs.toDouble()}};
}

struct MatchFacts {
    QString id = "0c5f3d2e-7a1b-4c9d-8e6f-1a2b3c4d5e6f";
    QStringList teams = {"Northfield", "Eastmoor"};
    QString matchType = "t20";
    QString status;
    QString dateTimeGmt = "2030-01-01T12:00:00";
    QString tossWinner = "Northfield";
    QString tossChoice = "bat";
    QString matchWinner; // empty while undecided
    bool started = true;
    bool ended = false;
};

// The `data` of match_scorecard: the facts, `score` and `scorecard`.
inline QJsonObject Match(const MatchFacts& facts, const QJsonArray& score,
                         const QJsonArray& scorecard)
{
    QJsonObject match{{"id", facts.id},
                      {"name", facts.teams.join(" vs ") + ", 3rd Match"},
                      {"matchType", facts.matchType},
                      {"status", facts.status},
                      {"venue", "Mill Lane Ground, Northfield"},
                      {"date", facts.dateTimeGmt.left(10)},
                      {"dateTimeGMT", facts.dateTimeGmt},
                      {"teams", QJsonArray::fromStringList(facts.teams)},
                      {"score", score},
                      {"tossWinner", facts.tossWinner},
                      {"tossChoice", facts.tossChoice},
                      {"matchStarted", facts.started},
                      {"matchEnded", facts.ended},
                      {"scorecard", scorecard}};
    if (!facts.matchWinner.isEmpty())
        match.insert("matchWinner", facts.matchWinner);
    return match;
}

} // namespace fakecd

class FakeProvider {
public:
    // The ways it fails, from the next call on, until set back to None.
    enum class Fault {
        None,
        RefusedKey,    // a failure answer: the key is not known
        LimitReached,  // a failure answer: the day's hits are used up
        UnknownMatch,  // a failure answer: no match of that id
        Http500,       // HTTP 500 with a text body
        Hang,          // a connection that never answers
        CutShort,      // the connection closes half-way through the body
        HalfJson,      // a whole response whose JSON stops half-way
        Huge,          // a body of 8 MiB and more, without a length
        WrongTypes,    // `status` fine, `data` of the wrong types throughout
        MissingFields, // an object without `status` and `data`
    };

    static constexpr const char* kKey = "6f1c2a9e-3b7d-4e58-9c0a-d2e4f6a8b1c3";

    explicit FakeProvider(QByteArray key = kKey)
        : key_(std::move(key)), server_(std::make_unique<FaultServer>(
                                    [this](const QByteArray& path) { return Answer(path); }))
    {
    }

    // What STUMPWATCH_CRICKETDATA_URL is set to.
    QByteArray BaseUrl() const { return "http://127.0.0.1:" + QByteArray::number(port_) + "/v1"; }

    // The state match_scorecard answers with (its `id` is the known match),
    // and the list currentMatches answers with (by default the match
    // without its scorecard).
    void SetMatch(const QJsonObject& data)
    {
        std::lock_guard lock(mutex_);
        match_ = data;
    }
    void SetList(const QJsonArray& matches)
    {
        std::lock_guard lock(mutex_);
        list_ = matches;
        listSet_ = true;
    }
    void SetFault(Fault fault)
    {
        std::lock_guard lock(mutex_);
        fault_ = fault;
    }
    void SetKey(const QByteArray& key)
    {
        std::lock_guard lock(mutex_);
        key_ = key;
    }
    // The day's counters; each call with the right key adds one. A limit of
    // -1 leaves the counters out of the answers.
    void SetHits(int today, int limit)
    {
        std::lock_guard lock(mutex_);
        hitsToday_ = today;
        hitsLimit_ = limit;
    }

    int Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The query of the last call, as received.
    QByteArray LastQuery() const
    {
        std::lock_guard lock(mutex_);
        return lastQuery_;
    }

    // Stops listening for good: every later connection is refused.
    void GoDown()
    {
        std::unique_ptr<FaultServer> gone;
        std::lock_guard lock(mutex_);
        gone.swap(server_);
    }

private:
    using Reply = FaultServer::Reply;

    static Reply Json(const QJsonObject& object)
    {
        return {FaultServer::Response(200, QJsonDocument(object).toJson(QJsonDocument::Compact),
                                      "application/json"),
                Reply::End::Close,
                {},
                0,
                {}};
    }

    QJsonObject Info() const
    {
        if (hitsLimit_ < 0)
            return {{"server", 7}, {"queryTime", 21.5}};
        return {{"hitsToday", hitsToday_},
                {"hitsUsed", 1},
                {"hitsLimit", hitsLimit_},
                {"credits", 0},
                {"server", 7},
                {"offsetRows", 0},
                {"totalRows", 1},
                {"queryTime", 21.5}};
    }

    Reply Failure(const QString& reason) const
    {
        return Json({{"status", "failure"}, {"reason", reason}, {"info", Info()}});
    }

    Reply Answer(const QByteArray& target)
    {
        std::lock_guard lock(mutex_);
        ++calls_;
        const qsizetype mark = target.indexOf('?');
        const QByteArray path = target.left(mark);
        lastQuery_ = mark < 0 ? QByteArray() : target.mid(mark + 1);
        const QUrlQuery query(QString::fromUtf8(lastQuery_));
        const bool list = path == "/v1/currentMatches";
        if (!list && path != "/v1/match_scorecard")
            return {FaultServer::Response(404, "no such call", "text/plain"),
                    Reply::End::Close,
                    {},
                    0,
                    {}};

        switch (fault_) {
        case Fault::Http500:
            return {FaultServer::Response(500, "Internal Server Error", "text/plain"),
                    Reply::End::Close,
                    {},
                    0,
                    {}};
        case Fault::Hang:
            return {{}, Reply::End::Stall, {}, 0, {}};
        case Fault::Huge:
            return {FaultServer::Head(200, "application/json", -1) +
                        R"({"status":"success","reason":")",
                    Reply::End::Stream,
                    QByteArray(64 * 1024, 'x'),
                    qint64(8) << 20,
                    {}};
        case Fault::MissingFields:
            return Json({{"info", Info()}});
        default:
            break;
        }
        if (query.queryItemValue("apikey", QUrl::FullyDecoded).toUtf8() != key_)
            return Failure("Invalid API Key");
        // A provider may well echo what it refused: the key must go no further.
        if (fault_ == Fault::RefusedKey)
            return Failure("Invalid API Key: " +
                           query.queryItemValue("apikey", QUrl::FullyDecoded));
        if (fault_ == Fault::LimitReached || (hitsLimit_ >= 0 && hitsToday_ >= hitsLimit_))
            return Failure("Daily hits limit reached for this key");
        if (hitsLimit_ >= 0)
            ++hitsToday_;

        QJsonObject answer{{"apikey", "hidden"}, {"status", "success"}, {"info", Info()}};
        if (list) {
            QJsonArray matches = list_;
            if (!listSet_) {
                QJsonObject summary = match_;
                summary.remove("scorecard");
                matches = {summary};
            }
            answer.insert("data", matches);
            return Json(answer);
        }
        if (fault_ == Fault::UnknownMatch ||
            query.queryItemValue("id", QUrl::FullyDecoded) != match_.value("id").toString())
            return Failure("Match not found");
        if (fault_ == Fault::WrongTypes) {
            answer.insert("data", QJsonObject{{"id", 12},
                                              {"teams", "Northfield"},
                                              {"score", "plenty"},
                                              {"scorecard", QJsonObject{{"inning", 1}}},
                                              {"matchStarted", "perhaps"}});
            return Json(answer);
        }
        answer.insert("data", match_);
        Reply reply = Json(answer);
        const QByteArray body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        if (fault_ == Fault::CutShort)
            reply.bytes = FaultServer::Head(200, "application/json", body.size()) +
                          body.left(body.size() / 2);
        if (fault_ == Fault::HalfJson)
            reply.bytes =
                FaultServer::Response(200, body.left(body.size() / 2), "application/json");
        return reply;
    }

    mutable std::mutex mutex_;
    QByteArray key_;
    QJsonObject match_;
    QJsonArray list_;
    bool listSet_ = false;
    Fault fault_ = Fault::None;
    int hitsToday_ = 0;
    int hitsLimit_ = 100000;
    int calls_ = 0;
    QByteArray lastQuery_;
    std::unique_ptr<FaultServer> server_;
    quint16 port_ = server_->port;
};
