// SPDX-License-Identifier: MIT
#include "fixedtexts.h"

#include <QtTest>

using namespace FixedText;

// The private slots are the test functions that Qt Test finds and runs by itself. The texts under
// test come from fixedtexts.h, while the expected ones are spelled out here as literals, so an
// edit on either side alone makes a row fail. exactly_data() builds a table of pairs, and
// filledInOnePass() covers what a plain comparison cannot: how the place markers behave once they
// are filled.
class TestFixedTexts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with exactly() by the _data ending, fills the table once and then runs
    // exactly() for each row. Rename the two together, or exactly() loses its rows.
    void exactly_data();
    void exactly();
    void filledInOnePass();
};

namespace {

// Takes the table by reference to an array, so N is deduced and one function serves tables of
// different lengths; a plain pointer would not match. The search is linear and stops at the first
// entry with the code, so a second entry with the same code would not show here, only in
// CodesOf().
template <std::size_t N> QString TextOf(const Numbered (&table)[N], uint32_t code)
{
    for (const Numbered& entry : table) {
        if (entry.code == code)
            return QString::fromLatin1(entry.text);
    }
    // A code that is not in the table gives a readable mismatch in its own row instead of stopping
    // the run. No row expects this word, so it cannot pass for a real text.
    return QStringLiteral("(none)");
}

// Joins the codes in table order with one blank between them, so "0 12" stands for exactly two
// entries, 0 first. Compared as one string, it catches an entry that was added, dropped, doubled
// or moved, which rows that look up single codes would miss.
template <std::size_t N> QString CodesOf(const Numbered (&table)[N])
{
    QStringList codes;
    for (const Numbered& entry : table)
        codes << QString::number(entry.code);
    return codes.join(QLatin1Char(' '));
}

// Adds one row to the table of exactly_data(); the columns must exist by then. The values go in by
// position, actual first, to match the order of the columns there. The name is what a failure
// report shows.
void Row(const char* name, const QString& actual, const char* expected)
{
    QTest::newRow(name) << actual << QString::fromLatin1(expected);
}

} // namespace

// Each text as it must read, blanks and all. A failure here means a text
// that users and feeds know was changed: change it back.
void TestFixedTexts::exactly_data()
{
    // Both columns hold QString, and their names are the ones exactly() fetches by.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    Row("agent", QString::fromLatin1(kAgent), "HttpSendRequestEx");
    // The place markers are compared unfilled, as part of the text. Double blanks, a blank at the
    // end and the spelling all count, so do not let an editor tidy the literals below.
    Row("error line", kErrorLine, "[%1]  %2 ");
    Row("error code", kErrorCode, "Error code %1  %2");
    Row("unparsable address", kParsingUrlFailed, "Parsing URL Failed");
    Row("wrong service", kInvalidServiceType, "Invalid Service Type spcecified");
    Row("aborted reading", kAbortedReading, "Aborted while reading response from %1 ");
    Row("send failure's end", kSendFailureEnd, " ");

    // Pins which codes the table holds, and the rows after it pin the words for each. A new code
    // needs both: its number in this list, in table order, and a row of its own.
    Row("Internet codes", CodesOf(kInternetErrors),
        "12001 12002 12003 12004 12005 12006 12007 12017 12029 12030 12031 12152 12156");
    Row("12001", TextOf(kInternetErrors, 12001), "No more Internet handles can be allocated");
    Row("12002", TextOf(kInternetErrors, 12002), "The operation timed out");
    Row("12003", TextOf(kInternetErrors, 12003), "An extended error was returned from the server");
    Row("12004", TextOf(kInternetErrors, 12004),
        "An internal error occurred in the Internet extensions");
    Row("12005", TextOf(kInternetErrors, 12005), "The URL is invalid");
    Row("12006", TextOf(kInternetErrors, 12006), "The URL does not use a recognized protocol");
    Row("12007", TextOf(kInternetErrors, 12007),
        "The server name or address could not be resolved");
    Row("12017", TextOf(kInternetErrors, 12017), "The operation was canceled");
    Row("12029", TextOf(kInternetErrors, 12029),
        "A connection with the server could not be established");
    Row("12030", TextOf(kInternetErrors, 12030),
        "The connection with the server was terminated abnormally");
    Row("12031", TextOf(kInternetErrors, 12031), "The connection with the server was reset");
    Row("12152", TextOf(kInternetErrors, 12152),
        "The server returned an invalid or unrecognized response");
    Row("12156", TextOf(kInternetErrors, 12156),
        "The redirection failed because either the scheme changed or all attempts made to "
        "redirect failed");

    // The list has the number and the row for ENOMEM has the macro; they name the same entry
    // because ENOMEM is 12 on Linux.
    Row("system codes", CodesOf(kSystemErrors), "0 12");
    Row("0", TextOf(kSystemErrors, 0), "Success");
    Row("ENOMEM", TextOf(kSystemErrors, ENOMEM), "Cannot allocate memory");

    // The list has gaps that are part of what is checked: it goes from 305 to 307 and from 415 to
    // 449. An entry for 306 would fail this row even if its text were never looked up.
    Row("HTTP statuses", CodesOf(kHttpStatuses),
        "300 301 302 303 304 305 307 400 401 402 403 404 405 406 407 408 409 410 411 412 413 414 "
        "415 449 500 501 502 503 504 505");
    Row("300", TextOf(kHttpStatuses, 300), "The server couldn't decide what to return.");
    Row("301", TextOf(kHttpStatuses, 301),
        "The requested resource has been assigned to a new permanent URI (Uniform Resource "
        "Identifier), and any future references to this resource should be done using one of "
        "the returned URIs.");
    Row("302", TextOf(kHttpStatuses, 302),
        "The requested resource resides temporarily under a different URI (Uniform Resource "
        "Identifier).");
    Row("303", TextOf(kHttpStatuses, 303),
        "The response to the request can be found under a different URI (Uniform Resource "
        "Identifier) and should be retrieved using a GET HTTP verb on that resource.");
    Row("304", TextOf(kHttpStatuses, 304), "The requested resource has not been modified.");
    Row("305", TextOf(kHttpStatuses, 305),
        "The requested resource must be accessed through the proxy given by the location field.");
    Row("307", TextOf(kHttpStatuses, 307),
        "The redirected request keeps the same HTTP verb. HTTP/1.1 behavior.");
    Row("400", TextOf(kHttpStatuses, 400),
        "The request could not be processed by the server due to invalid syntax.");
    Row("401", TextOf(kHttpStatuses, 401), "The requested resource requires user authentication.");
    Row("402", TextOf(kHttpStatuses, 402), "Not currently implemented in the HTTP protocol.");
    Row("403", TextOf(kHttpStatuses, 403),
        "The server understood the request, but is refusing to fulfill it.");
    Row("404", TextOf(kHttpStatuses, 404),
        "The server has not found anything matching the requested URI (Uniform Resource "
        "Identifier).");
    Row("405", TextOf(kHttpStatuses, 405), "The HTTP verb used is not allowed.");
    Row("406", TextOf(kHttpStatuses, 406), "No responses acceptable to the client were found.");
    Row("407", TextOf(kHttpStatuses, 407), "Proxy authentication required.");
    Row("408", TextOf(kHttpStatuses, 408), "The server timed out waiting for the request.");
    Row("409", TextOf(kHttpStatuses, 409),
        "The request could not be completed due to a conflict with the current state of the "
        "resource. The user should resubmit with more information.");
    Row("410", TextOf(kHttpStatuses, 410),
        "The requested resource is no longer available at the server, and no forwarding "
        "address is known.");
    Row("411", TextOf(kHttpStatuses, 411),
        "The server refuses to accept the request without a defined content length.");
    Row("412", TextOf(kHttpStatuses, 412),
        "The precondition given in one or more of the request header fields evaluated to false "
        "when it was tested on the server.");
    Row("413", TextOf(kHttpStatuses, 413),
        "The server is refusing to process a request because the request entity is larger than "
        "the server is willing or able to process.");
    Row("414", TextOf(kHttpStatuses, 414),
        "The server is refusing to service the request because the request URI (Uniform "
        "Resource Identifier) is longer than the server is willing to interpret.");
    Row("415", TextOf(kHttpStatuses, 415),
        "The server is refusing to service the request because the entity of the request is in "
        "a format not supported by the requested resource for the requested method.");
    Row("449", TextOf(kHttpStatuses, 449),
        "The request should be retried after doing the appropriate action.");
    Row("500", TextOf(kHttpStatuses, 500),
        "The server encountered an unexpected condition that prevented it from fulfilling the "
        "request.");
    // 501 and 502 are expected to carry the same words, so the literal is written once and used
    // for both rows.
    const char* badGateway =
        "The server, while acting as a gateway or proxy, received an invalid response from the "
        "upstream server it accessed in attempting to fulfill the request.";
    Row("501", TextOf(kHttpStatuses, 501), badGateway);
    Row("502", TextOf(kHttpStatuses, 502), badGateway);
    Row("503", TextOf(kHttpStatuses, 503), "The service is temporarily overloaded.");
    Row("504", TextOf(kHttpStatuses, 504), "The request was timed out waiting for a gateway.");
    Row("505", TextOf(kHttpStatuses, 505),
        "The server does not support, or refuses to support, the HTTP protocol version that "
        "was used in the request message");
    // The text for statuses without an entry is a constant of its own, so no lookup by code
    // reaches it and it needs this separate row.
    Row("unknown status", QString::fromLatin1(kUnknownHttpStatus), "Unknown error");

    Row("no parser", kNoXmlParser, "Failed Creating XMLDOM document");
    Row("parser error", kXmlParserError, "XML Parser error");

    Row("connecting", kConnecting, "Connecting...");
    Row("poll failed", kPollFailed, "Could not get score  error %1");
    Row("not a card", kNotAScoreCard, "Not a score card");
    Row("match caption", kMatchCaption, "Match at %1  . Batting - %2 , Tot : %3/%4  ");
    Row("target", kTarget, "Target : %1");

    Row("no comments", kNoComments, "No Comments");
    Row("won", kWon, "%1 won");
    Row("won by", kWonBy, "%1 won by %2 wickets");
    Row("result", kResult, "%1  %2");
    Row("innings", kInnings, "%1 Innings ");
    Row("toss", kTossWonBy, " , Toss won by : %1");
    Row("batting side", kBattingSide, " , Batting : %1");
    Row("bowler", kCurrentBowler, "current bowler %1");
    // Several events below have a first and a second wording that differ only in blanks. Here the
    // first ends in one and the second does not; for the six it is the blank before the closing
    // quote, and for the runs two blanks at the end against one.
    Row("out, first", kOutFirst, "%1 Out ");
    Row("out, second", kOutSecond, "%1 Out");
    Row("players", kCurrentPlayers, "Current Players   %1 , %2");
    Row("six, first", kSixFirst, "%1 ' SIXER' ");
    Row("six, second", kSixSecond, "%1 ' SIXER ' ");
    Row("four", kFour, "%1 ' FOUR ' ");
    Row("no ball", kNoBall, "%1 gives no ball");
    Row("wide", kWide, "%1 gives wide");
    Row("runs, first", kRunsFirst, "%1 - %2 runs  ");
    Row("runs, second", kRunsSecond, "%1 - %2 runs ");
    Row("century", kCentury, "%1 hits century ");
    Row("centuries", kCenturies, "%1 hits %2 century");

    Row("score", kScore, "%1/%2 ");
    Row("winner line", kWinnerLine, "%1. %2");
    Row("batting now", kBattingNow, "%1 is Batting now");
    Row("board target", kBoardTarget, " [Target : %1]");
    Row("innings status", kInningsStatus, " [%1]");
    // The cells are joined into one string so that a single row checks their wording, number and
    // order. The bar keeps the borders visible: a word moved from one cell to its neighbour would
    // still show.
    QStringList header;
    for (QLatin1String cell : kBatsmanHeader)
        header << cell;
    Row("batsman header", header.join(QLatin1Char('|')), "Batsman|Runs|Balls|Four's|Six's");
}

void TestFixedTexts::exactly()
{
    // QFETCH finds the column by the variable's name and type, so these must match the addColumn()
    // calls.
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// A feed's name that holds a place marker keeps it: the texts are filled in
// one pass, never again over what was put in.
void TestFixedTexts::filledInOnePass()
{
    // The arg() that takes all the values at once does not look at the text it has put in. Chained
    // calls would: after the first, "%2 Park" stands beside the caption's own %2, and the next
    // value would replace both, giving "Match at %1 XI Park  . Batting - %1 XI".
    QCOMPARE(kMatchCaption.arg(QStringLiteral("%2 Park"), QStringLiteral("%1 XI"),
                               QStringLiteral("87"), QStringLiteral("3")),
             QStringLiteral("Match at %2 Park  . Batting - %1 XI , Tot : 87/3  "));
    // The same with two values: in a chain, "why" would also land on the %2 inside the address.
    QCOMPARE(kErrorLine.arg(QStringLiteral("from http://h/%2"), QStringLiteral("why")),
             QStringLiteral("[from http://h/%2]  why "));
}

// Runs the slots under a QCoreApplication, so no display is needed. The class is declared in this
// .cpp, which is why moc's file for it has to be included after it.
QTEST_GUILESS_MAIN(TestFixedTexts)
#include "tst_fixedtexts.moc"
