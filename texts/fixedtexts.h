// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1String>
#include <cerrno>
#include <cstdint>

// The texts that the program keeps word for word, odd blanks, misspellings,
// lower case and missing full stops included, as the program that this one
// follows wrote them: its window caption is read from the task bar, the
// users of the feeds know its alerts and error lines as they read, and the
// tests pin them (tests/texts/tst_fixedtexts.cpp holds each one whole).
// Mend none of them here; a text of our own wording lives beside its code.
//
// %1, %2...: filled by QLatin1String::arg in one pass, so that a feed's text
// holding "%1" stays as it is.
namespace FixedText {

// A numbered text: an error code or an HTTP status, and its text.
struct Numbered {
    uint32_t code;
    const char* text;
};

// The fetch (feed/scorefetch.cpp, feed/neterrors.cpp).

inline constexpr char kAgent[] = "HttpSendRequestEx"; // the User-Agent
// An error line: the step that failed (may be empty), then the description.
inline constexpr QLatin1String kErrorLine("[%1]  %2 ");
// The description of a code: the code as a signed number, then its text.
inline constexpr QLatin1String kErrorCode("Error code %1  %2");
inline constexpr QLatin1String kParsingUrlFailed("Parsing URL Failed");
inline constexpr QLatin1String kInvalidServiceType("Invalid Service Type spcecified");
inline constexpr QLatin1String kAbortedReading("Aborted while reading response from %1 ");
// Ends the error line of a failure before the response was read.
inline constexpr QLatin1String kSendFailureEnd(" ");

// The Internet codes that we produce and the two bounds of their range,
// worded like the WinINet message table but without its line ends.
inline constexpr Numbered kInternetErrors[] = {
    {12001, "No more Internet handles can be allocated"},
    {12002, "The operation timed out"},
    // No failure of ours has this code, but a server's status line can:
    // libcurl takes an "HTTP/2 12003" status whole.
    {12003, "An extended error was returned from the server"},
    {12004, "An internal error occurred in the Internet extensions"},
    {12005, "The URL is invalid"},
    {12006, "The URL does not use a recognized protocol"},
    {12007, "The server name or address could not be resolved"},
    {12017, "The operation was canceled"},
    {12029, "A connection with the server could not be established"},
    {12030, "The connection with the server was terminated abnormally"},
    {12031, "The connection with the server was reset"},
    {12152, "The server returned an invalid or unrecognized response"},
    {12156, "The redirection failed because either the scheme changed or all attempts made to "
            "redirect failed"},
};

// The system codes that we produce, with the C library's wording.
inline constexpr Numbered kSystemErrors[] = {
    {0, "Success"},
    {ENOMEM, "Cannot allocate memory"},
};

// The HTTP statuses that have a text of their own; 501 has 502's.
inline constexpr char kHttpBadGateway[] =
    "The server, while acting as a gateway or proxy, received an invalid response from the "
    "upstream server it accessed in attempting to fulfill the request.";
inline constexpr Numbered kHttpStatuses[] = {
    {300, "The server couldn't decide what to return."},
    {301, "The requested resource has been assigned to a new permanent URI (Uniform Resource "
          "Identifier), and any future references to this resource should be done using one of the "
          "returned URIs."},
    {302, "The requested resource resides temporarily under a different URI (Uniform Resource "
          "Identifier)."},
    {303, "The response to the request can be found under a different URI (Uniform Resource "
          "Identifier) and should be retrieved using a GET HTTP verb on that resource."},
    {304, "The requested resource has not been modified."},
    {305, "The requested resource must be accessed through the proxy given by the location field."},
    {307, "The redirected request keeps the same HTTP verb. HTTP/1.1 behavior."},
    {400, "The request could not be processed by the server due to invalid syntax."},
    {401, "The requested resource requires user authentication."},
    {402, "Not currently implemented in the HTTP protocol."},
    {403, "The server understood the request, but is refusing to fulfill it."},
    {404,
     "The server has not found anything matching the requested URI (Uniform Resource Identifier)."},
    {405, "The HTTP verb used is not allowed."},
    {406, "No responses acceptable to the client were found."},
    {407, "Proxy authentication required."},
    {408, "The server timed out waiting for the request."},
    {409, "The request could not be completed due to a conflict with the current state of the "
          "resource. The user should resubmit with more information."},
    {410, "The requested resource is no longer available at the server, and no forwarding address "
          "is known."},
    {411, "The server refuses to accept the request without a defined content length."},
    {412, "The precondition given in one or more of the request header fields evaluated to false "
          "when it was tested on the server."},
    {413, "The server is refusing to process a request because the request entity is larger than "
          "the server is willing or able to process."},
    {414, "The server is refusing to service the request because the request URI (Uniform Resource "
          "Identifier) is longer than the server is willing to interpret."},
    {415, "The server is refusing to service the request because the entity of the request is in a "
          "format not supported by the requested resource for the requested method."},
    {449, "The request should be retried after doing the appropriate action."},
    {500, "The server encountered an unexpected condition that prevented it from fulfilling the "
          "request."},
    {501, kHttpBadGateway},
    {502, kHttpBadGateway},
    {503, "The service is temporarily overloaded."},
    {504, "The request was timed out waiting for a gateway."},
    {505, "The server does not support, or refuses to support, the HTTP protocol version that was "
          "used in the request message"},
};
// A status of the HTTP ranges without a text of its own.
inline constexpr char kUnknownHttpStatus[] = "Unknown error";

// The card reader's failures (feed/scorexml.cpp), shown as the caption.
inline constexpr QLatin1String kNoXmlParser("Failed Creating XMLDOM document");
inline constexpr QLatin1String kXmlParserError("XML Parser error");

// The caption and the target line (monitor/scorecycle.cpp).

inline constexpr QLatin1String kConnecting("Connecting...");
inline constexpr QLatin1String kPollFailed("Could not get score  error %1");
// What kPollFailed says of a page that is no score card.
inline constexpr QLatin1String kNotAScoreCard("Not a score card");
// The match's name, the batting side, its runs and wickets.
inline constexpr QLatin1String kMatchCaption("Match at %1  . Batting - %2 , Tot : %3/%4  ");
inline constexpr QLatin1String kTarget("Target : %1");

// The alerts (monitor/alertrules.cpp, monitor/feedtext.cpp) and a
// template's text until an alert fills it (monitor/notifyitem.h).

inline constexpr QLatin1String kNoComments("No Comments");
inline constexpr QLatin1String kWon("%1 won");
inline constexpr QLatin1String kWonBy("%1 won by %2 wickets");
// The result: who won, then the result's status.
inline constexpr QLatin1String kResult("%1  %2");
// A new innings, then the toss's winner and the batting side when known;
// the board's innings line starts the same.
inline constexpr QLatin1String kInnings("%1 Innings ");
inline constexpr QLatin1String kTossWonBy(" , Toss won by : %1");
inline constexpr QLatin1String kBattingSide(" , Batting : %1");
inline constexpr QLatin1String kCurrentBowler("current bowler %1");
// The first and the second batsman's slot word some alerts apart.
inline constexpr QLatin1String kOutFirst("%1 Out ");
inline constexpr QLatin1String kOutSecond("%1 Out");
inline constexpr QLatin1String kCurrentPlayers("Current Players   %1 , %2");
inline constexpr QLatin1String kSixFirst("%1 ' SIXER' ");
inline constexpr QLatin1String kSixSecond("%1 ' SIXER ' ");
inline constexpr QLatin1String kFour("%1 ' FOUR ' ");
inline constexpr QLatin1String kNoBall("%1 gives no ball");
inline constexpr QLatin1String kWide("%1 gives wide");
// The batsman, then by how many runs the score moved.
inline constexpr QLatin1String kRunsFirst("%1 - %2 runs  ");
inline constexpr QLatin1String kRunsSecond("%1 - %2 runs ");
inline constexpr QLatin1String kCentury("%1 hits century ");
// The batsman, then how many hundreds.
inline constexpr QLatin1String kCenturies("%1 hits %2 century");

// The scoreboard (ui/boardtext.cpp).

// The batting side's runs and wickets.
inline constexpr QLatin1String kScore("%1/%2 ");
// Who won, then the result's status, which may be empty.
inline constexpr QLatin1String kWinnerLine("%1. %2");
inline constexpr QLatin1String kBattingNow("%1 is Batting now");
inline constexpr QLatin1String kBoardTarget(" [Target : %1]");
// Follows kInnings: the match's status.
inline constexpr QLatin1String kInningsStatus(" [%1]");
inline constexpr QLatin1String kBatsmanHeader[] = {QLatin1String("Batsman"), QLatin1String("Runs"),
                                                   QLatin1String("Balls"), QLatin1String("Four's"),
                                                   QLatin1String("Six's")};

} // namespace FixedText
