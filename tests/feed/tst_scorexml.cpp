// SPDX-License-Identifier: MIT
#include "scorexml.h"

#include <QFile>
#include <QTemporaryFile>
#include <QtTest>
#include <ctime>

// Runs the score feed's XML reading against literal pages and compares the resulting MatchScore,
// which needs the metatype so it can be a column of test data. Most checks are pairs: a _data slot
// fills a table of pages and expected values, and the slot of the same name fetches a row and
// parses it. ParseScoreXml takes a page as it stands, while ReadScorePage also removes line breaks
// and ampersands first, and several tables are run through both. Checks on cost measure CPU time
// first and then hand it, with a freshly measured baseline, to VERIFY_NOT_RUNAWAY.
Q_DECLARE_METATYPE(MatchScore)

namespace {

// A page whose DTD gives `element` a default attribute of `bytes` bytes,
// with `uses` of the element.
QByteArray DefaultedPage(const QByteArray& element, const QByteArray& attribute, int bytes,
                         int uses)
{
    // The page stays small while the defaults add up: 10000 bytes on 400 uses is a page of a few
    // kilobytes that stands for 4,000,000 bytes of attribute values.
    return "<!DOCTYPE c [<!ATTLIST " + element + " " + attribute + " CDATA '" +
           QByteArray(bytes, 'd') + "'>]><c>" + ("<" + element + "/>").repeated(uses) + "</c>";
}

QByteArray Card(const QByteArray& body)
{
    return "<card>" + body + "</card>";
}

// `text` in UTF-16 with its byte order mark.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    // Neither mark holds a zero byte, so building the array from a C string keeps both bytes.
    QByteArray out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // The loop goes by UTF-16 units, not characters. A surrogate pair is written as its two units
    // in order, and a lone surrogate goes through unchanged, which readPageFailures_data relies
    // on.
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// Processor time of the whole process, not time on the clock, so a difference of two calls leaves
// out time given to other programs.
double CpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// A page the size of a large real feed, rows of bowlers, parsed in linear time.
QByteArray OrdinaryPage(qsizetype bytes)
{
    // Rows are added until the size is reached, so the page can run past it by up to one row. The
    // reserve allows for that and for the closing text. The last bowler has its own name so that a
    // test can tell the parse got to the end.
    QByteArray page = "<card>";
    const QByteArray row = "<bowler name='B' runs='12' overs='3.4' wides='1' noballs='0'/>\n";
    page.reserve(bytes + row.size() + 32);
    while (page.size() < bytes)
        page += row;
    return page + "<bowler name='Last'/></card>";
}

// The slowest of a few parses of the page, in CPU seconds.
double ParseCpu(const QByteArray& page, int runs)
{
    // Taking the slowest run makes the baseline generous: one unusually quick run can't shrink the
    // limit and fail a sound parse.
    double slowest = 0;
    for (int i = 0; i < runs; ++i) {
        MatchScore s;
        QString error;
        const double start = CpuSeconds();
        ParseScoreXml(page, &s, error);
        slowest = std::max(slowest, CpuSeconds() - start);
    }
    return slowest;
}

// Runaway parsing (quadratic, exponential) is caught by comparing CPU time
// with a linear baseline parsed in the same process just after, never with
// a fixed time: a sanitizer or a busy machine slows both alike. Sound parses
// of the hostile pages below cost at most about 1.3 times their baseline in
// every build; the runaways they guard against cost 40 to millions of times.
constexpr double kRunawayFactor = 25.0;

// An ordinary page of `bytes`, priced per byte from a small one so that
// anything worse than linear in the size shows.
double OrdinaryCpu(qsizetype bytes)
{
    // The reference page must stay much smaller than the pages it prices. If both were the same
    // size, a quadratic parse would slow the baseline just as much and the ratio would stay near
    // 1.
    constexpr qsizetype reference = 256 * 1024;
    const QByteArray page = OrdinaryPage(reference);
    // Divides by the real page size, since OrdinaryPage overshoots the size asked for. For 10 MiB
    // the result is about 40 times the cost of the small page.
    return ParseCpu(page, 3) * double(bytes) / double(page.size());
}

// Prints the figures whether or not the check passes, so a drift towards the limit shows in the
// log. With a baseline of 0.01 s, up to 0.25 s of CPU is accepted.
bool NoRunaway(const QString& what, double cpu, const QString& baseline, double baselineCpu)
{
    const QString report = QStringLiteral("%1: %2 s of CPU, %3 times %4 (limit %5)")
                               .arg(what)
                               .arg(cpu, 0, 'f', 4)
                               .arg(cpu / baselineCpu, 0, 'f', 3)
                               .arg(baseline)
                               .arg(kRunawayFactor);
    qInfo().noquote() << report;
    // Multiplying instead of comparing the quotient keeps a zero baseline usable: 0 against 0
    // passes, where 0 / 0 would be NaN and compare false.
    if (cpu <= kRunawayFactor * baselineCpu)
        return true;
    // qFail records the failure but does not leave the test function, which is why the result is
    // returned and the macro acts on it. The place reported is this line for all callers, so the
    // text of the report has to tell them apart.
    QTest::qFail(qPrintable(report), __FILE__, __LINE__);
    return false;
}

// A macro because the return must leave the calling test, so it fits only functions that return
// void. Callers stop their own clock before using it; a baseline written as an argument is then
// measured afterwards and not counted in their time.
#define VERIFY_NOT_RUNAWAY(what, cpu, baseline, baselineCpu)                                       \
    do {                                                                                           \
        if (!NoRunaway((what), (cpu), (baseline), (baselineCpu)))                                  \
            return;                                                                                \
    } while (false)

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data to fill the table for
// the slot it is named after. Renaming one of a pair without the other breaks that link.
class TestScoreXml : public QObject {
    Q_OBJECT

private slots:
    void exampleCard();
    void rules_data();
    void rules();
    void failures_data();
    void failures();
    void encodings_data();
    void encodings();
    void dtdDefaultsComeFromTheDocumentOnly();
    void sameFieldTwiceIsStable();
    void deepNesting();
    void nestedTextElements();
    void largeDocument();
    void noExternalLoads();
    void entityExpansionIsBounded();
    void manyNewNamesDoNotWearOutTheParser();
    void pageFacts_data();
    void pageFacts();
    void dtdDefaultsInTheCardAreBounded();
    void cleanPage_data();
    void cleanPage();
    void cleanPageInPieces_data();
    void cleanPageInPieces();
    void readPageEncodings_data();
    void readPageEncodings();
    void readPageCleansCharacters_data();
    void readPageCleansCharacters();
    void readPageFailures_data();
    void readPageFailures();
    void entitiesBehindAnEncoding_data();
    void entitiesBehindAnEncoding();
    void fieldTextIsBounded_data();
    void fieldTextIsBounded();
};

void TestScoreXml::exampleCard()
{
    // The fixtures macro must expand to a string literal, because it is joined to the file name at
    // compile time.
    QFile file(QStringLiteral(STUMPWATCH_FIXTURES "/example-card.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    MatchScore s;
    QString error;
    QVERIFY(ParseScoreXml(file.readAll(), &s, error));
    QVERIFY(error.isEmpty());

    // The expected card is built from a default one and compared as a whole, so a value that lands
    // in the wrong field fails as surely as a missing one.
    MatchScore e;
    e.currentInnings = "2";
    e.result.status = "In progress";
    e.details.team = "Team North";
    e.details.status = "Live";
    e.details.name = "City Ground";
    e.details.detail = "12/11/2004";
    e.teamA.team = "Team North";
    e.teamA.runs = 187;
    e.teamA.wickets = 4;
    e.teamA.overs = 38.2f;
    e.teamB.team = "Team South";
    e.teamB.runs = 245;
    e.teamB.wickets = 10;
    e.teamB.overs = 50.0f;
    // These values follow the order in which the members are declared. Reordering members of the
    // same type there would still compile and shift the values here.
    e.batsman1 = {"", "not out", "Batter One", "", 0.0f, 0, 64, 71, 6, 1, 1, 0, 0, 0};
    e.batsman2 = {"", "not out", "Batter Two", "", 0.0f, 0, 12, 20, 1, 0, 0, 0, 0, 0};
    e.bowler.name = "Bowler One";
    e.bowler.overs = 7.2f;
    e.bowler.maidens = 1;
    e.bowler.runs = 31;
    e.bowler.wickets = 2;
    e.bowler.wides = 1;
    QCOMPARE(s, e);
}

// The expected card is reset before each new case, so a row states the fields it expects to be set
// and claims that the others keep their defaults.
void TestScoreXml::rules_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<MatchScore>("expected");

    MatchScore e;
    // A well-formed page without anything the card knows is a success with an empty card, not an
    // error.
    QTest::newRow("only a root") << QByteArray("<root/>") << e;

    e = {};
    e.teamA.runs = 5;
    e.teamA.team = "North";
    QTest::newRow("names in any case") << Card("<TEAMA Runs='5'>North</TEAMA>") << e;

    e = {};
    e.bowler.name = "B";
    QTest::newRow("nested inside another table element")
        << Card("<teamA><x><bowler name='B'/></x></teamA>") << e;

    e = {};
    e.teamA.team = "Team North";
    QTest::newRow("teamA text replaces tosswonby")
        << Card("<teamA tosswonby='Other'> Team North </teamA>") << e;

    // Fields are overwritten one attribute at a time: name goes from First to Second, runs comes
    // from the second bowler, and wides stays 3 because the second bowler does not give it.
    e = {};
    e.bowler.name = "Second";
    e.bowler.wides = 3;
    e.bowler.runs = 9;
    QTest::newRow("second bowler overwrites, first-only fields survive")
        << Card("<bowler name='First' wides='3'/><bowler name='Second' runs='9'/>") << e;

    // Once batsman1 has a name, later batsmen all go to batsman2. There the name becomes Three and
    // four becomes 2, while runs keeps the 7 given by Two.
    e = {};
    e.batsman1.name = "One";
    e.batsman2.name = "Three";
    e.batsman2.runs = 7;
    e.batsman2.four = 2;
    QTest::newRow("third batsman overwrites the second attribute by attribute")
        << Card("<batsman name='One'/><batsman name='Two' runs='7'/>"
                "<batsman name='Three' four='2'/>")
        << e;

    // The name decides which batsman is filled, not the count of elements. The first element
    // leaves batsman1 without a name, so the second adds its name to the same batsman, next to
    // runs 4.
    e = {};
    e.batsman1.runs = 4;
    e.batsman1.name = "Two";
    QTest::newRow("unnamed first batsman: the next fills batsman1 again")
        << Card("<batsman runs='4'/><batsman name='Two'/>") << e;

    // The outer teamA stores no text once a nested one has begun, so neither "Outer" nor "tail"
    // appears. Element text also takes the place of what an attribute put in the same field: the
    // empty second teamB clears both "First" and its own winningteam value, which is why teamB is
    // expected at its defaults.
    e = {};
    e.teamA.team = "Inner";
    e.teamA.runs = 2;
    e.currentInnings = "2";
    QTest::newRow("nested or repeated text elements: the last one keeps its text")
        << Card("<teamA runs='1' tosswonby='X'>Outer <teamA runs='2'>Inner</teamA> tail</teamA>"
                "<currentinnings>1<currentinnings>2</currentinnings></currentinnings>"
                "<teamB>First</teamB><teamB winningteam='W'/>")
        << e;

    // Leading space and a sign are accepted and reading stops at the first character that is no
    // digit: "12abc" gives 12, " -5" gives -5 and "+7x" gives 7. Text with no digits leaves the
    // field at its default value.
    e = {};
    e.teamA.overs = 38.2f;
    e.teamA.runs = 12;
    e.teamA.wickets = -5;
    e.teamA.balls = 7;
    QTest::newRow("number conversions")
        << Card("<teamA overs='38.2' runs='12abc' wickets=' -5' balls='+7x' four='abc'/>") << e;

    // The first two values are one step outside the 32-bit range. The other two do not fit in 64
    // bits either, so converting through a 64-bit integer and clamping afterwards would not be
    // enough unless that step saturates too.
    e = {};
    e.teamA.runs = INT32_MAX;
    e.teamA.wickets = INT32_MIN;
    e.teamA.balls = INT32_MAX;
    e.teamA.cb = INT32_MIN;
    QTest::newRow("32-bit overflow saturates")
        << Card("<teamA runs='2147483648' wickets='-2147483649' balls='99999999999999999999'"
                " cb='-99999999999999999999999'/>")
        << e;

    // Partner of the row above: the limits themselves must come through as numbers, so a range
    // check that is off by one shows in one of the two rows.
    e = {};
    e.teamA.runs = INT32_MAX;
    e.teamA.wickets = INT32_MIN;
    QTest::newRow("32-bit limits exactly")
        << Card("<teamA runs='2147483647' wickets='-2147483648'/>") << e;

    e = {};
    QTest::newRow("unknown attribute on a table element, table attribute elsewhere")
        << Card("<bowler colour='red'/><pitch runs='5' name='x'/>") << e;

    e = {};
    e.currentInnings = "2nd";
    QTest::newRow("attributes of currentinnings ignored")
        << Card("<currentinnings runs='4'>2nd</currentinnings>") << e;

    // Different attribute names feed the same kind of field: tosswonby and winningteam both set
    // team, and dated and wonbywickets both set detail.
    e = {};
    e.details.status = "Stumps";
    e.details.name = "Oval";
    e.details.team = "East";
    e.details.detail = "1/1/2001";
    e.result.team = "West";
    e.result.detail = "3";
    QTest::newRow("text attributes")
        << Card("<otherdetail matchstatus='Stumps' venue='Oval' tosswonby='East' dated='1/1/2001'/>"
                "<resulttype winningteam='West' wonbywickets='3'/>")
        << e;

    // The text is joined from three pieces, the entity, the CDATA section and plain characters.
    // ParseScoreXml keeps the '&' here; only ReadScorePage removes it.
    e = {};
    e.teamB.team = "A & B";
    e.teamB.runs = 3;
    QTest::newRow("entities and CDATA in text")
        << QByteArray(
               "<!DOCTYPE c [<!ENTITY t 'A'>]><c><teamB runs='3'>&t; <![CDATA[&]]> B</teamB></c>")
        << e;

    e = {};
    e.bowler.name = QString::fromUtf8("Muttiah Muralitharan \u00e9");
    QTest::newRow("UTF-8 names") << Card("<bowler name='Muttiah Muralitharan \xc3\xa9'/>") << e;

    e = {};
    e.bowler.name = QString::fromUtf8("\u00e9");
    QTest::newRow("declared Latin-1") << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>"
                                                    "<bowler name='\xe9'/>")
                                      << e;

    // Names are compared with their prefix, so x:bowler, x:name, x:runs and x:teamA match nothing
    // and only the plain name attribute, R, is stored.
    e = {};
    e.bowler.name = "R";
    QTest::newRow("a prefix is part of the name")
        << QByteArray("<c xmlns:x='urn:x'><x:bowler name='P'/><bowler x:name='Q' name='R' "
                      "x:runs='9'/><x:teamA>X</x:teamA></c>")
        << e;

    e = {};
    e.bowler.name = "D";
    QTest::newRow("default namespace: names as written")
        << QByteArray("<c xmlns='urn:x'><bowler name='D'/></c>") << e;

    // A prefix that was never declared does not fail the parse; the element is just one more
    // unknown name.
    e = {};
    QTest::newRow("undeclared prefix: not the name either")
        << QByteArray("<c><x:bowler name='U'/></c>") << e;

    // Defaults and #FIXED values count as if written on the element, so the bowler gets its name
    // and 2 wides. A written value beats its default, as with Given, and #IMPLIED supplies
    // nothing, so four stays untouched.
    e = {};
    e.bowler.name = "Default";
    e.bowler.wides = 2;
    e.bowler.runs = 4;
    e.batsman1.name = "Given";
    e.batsman1.six = 1;
    QTest::newRow("attribute defaults of the document's DTD")
        << QByteArray("<!DOCTYPE c [<!ATTLIST bowler name CDATA 'Default' wides CDATA #FIXED '2'>"
                      "<!ATTLIST batsman name CDATA 'Unnamed' six CDATA '1' four CDATA #IMPLIED>]>"
                      "<c><bowler runs='4'/><batsman name='Given'/></c>")
        << e;
}

void TestScoreXml::rules()
{
    QFETCH(QByteArray, xml);
    QFETCH(MatchScore, expected);
    MatchScore s;
    QString error;
    QVERIFY2(ParseScoreXml(xml, &s, error), qPrintable(error));
    QCOMPARE(s, expected);
}

void TestScoreXml::failures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("Service unavailable");
    QTest::newRow("html error page") << QByteArray("<html><body><p>Not found</body></html>");
    QTest::newRow("two roots") << QByteArray("<a/><b/>");
    QTest::newRow("cut off") << QByteArray("<card><teamA runs='1'>North</te");
    // The length is passed because a plain C string would end at the zero byte: 6 bytes of opening
    // tag, 1 zero and 7 of closing tag make 14.
    QTest::newRow("zero byte inside") << QByteArray("<card>\0</card>", 14);
    // XML predefines only amp, lt, gt, apos and quot. Without a DTD that declares it, nbsp is an
    // error.
    QTest::newRow("undefined entity") << QByteArray("<card>&nbsp;</card>");
    // The same byte without a declaration is accepted and read as Windows-1252, as the encodings
    // rows show. A page that declares UTF-8 is held to it.
    QTest::newRow("declared UTF-8, stray byte")
        << QByteArray("<?xml version='1.0' encoding='UTF-8'?><card>\xe9</card>");
}

void TestScoreXml::failures()
{
    QFETCH(QByteArray, text);
    MatchScore s;
    // The marker shows that a failed parse leaves the caller's card as it was, so a card from an
    // earlier poll could be passed in and survive a bad page.
    s.currentInnings = "untouched";
    QString error;
    QVERIFY(!ParseScoreXml(text, &s, error));
    QCOMPARE(error, QStringLiteral("XML Parser error"));
    QCOMPARE(s.currentInnings, QStringLiteral("untouched"));
}

// Together the rows fix the order in which an encoding is chosen: a byte order mark or the page's
// own declaration comes first, then UTF-8 if the bytes are valid as such, then the charset of the
// Content-Type, and last Windows-1252. A charset that is unknown, malformed or contradicted by the
// bytes is passed over without an error.
void TestScoreXml::encodings_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("charset"); // named by the response's Content-Type
    QTest::addColumn<QString>("name");       // of the bowler

    const auto bowler = [](const QByteArray& name) {
        return "<c><bowler name='" + name + "'/></c>";
    };
    QTest::newRow("undeclared 8-bit: Windows-1252")
        << bowler("Caf\xe9 \x80 \x93x\x94") << QByteArray()
        << QString::fromUtf8("Caf\u00e9 \u20ac \u201cx\u201d");
    // Windows-1252 assigns no character to these five bytes. They become the control characters of
    // the same number instead of failing the page.
    QTest::newRow("bytes Windows-1252 leaves undefined")
        << bowler("\x81\x8d\x8f\x90\x9d") << QByteArray()
        << QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d");
    QTest::newRow("XML declaration without an encoding")
        << "<?xml version='1.0'?>" + bowler("\xe9") << QByteArray() << QString::fromUtf8("\u00e9");
    QTest::newRow("charset of the Content-Type")
        << bowler("\xc1\xe1") << QByteArray("ISO-8859-7") << QString::fromUtf16(u"\u0391\u03b1");
    // In true Latin-1 the byte 0x80 is a control character; read as Windows-1252 it is the euro
    // sign.
    QTest::newRow("Latin-1 label read as Windows-1252")
        << bowler("\x80") << QByteArray("iso-8859-1") << QString::fromUtf16(u"\u20ac");
    QTest::newRow("UTF-8 named, page is not")
        << bowler("\xe9") << QByteArray("utf-8") << QString::fromUtf8("\u00e9");
    QTest::newRow("unknown charset")
        << bowler("\xe9") << QByteArray("x-klingon") << QString::fromUtf8("\u00e9");
    // The 11 bytes are the ten of the name and the zero. Expecting U+00C1 and not the Greek U+0391
    // shows that the name is rejected whole and not cut at the zero byte.
    QTest::newRow("charset with a zero byte")
        << bowler("\xc1") << QByteArray("ISO-8859-7\0", 11) << QString(QChar(0x00C1));
    QTest::newRow("charset that is no name")
        << bowler("\xe9") << QByteArray("../../x") << QString::fromUtf8("\u00e9");
    QTest::newRow("valid UTF-8 is read as UTF-8")
        << bowler("\xc3\xa9") << QByteArray("ISO-8859-7") << QString::fromUtf8("\u00e9");
    QTest::newRow("four-byte UTF-8")
        << bowler("\xf0\x9f\x8f\x8f") << QByteArray() << QString::fromUtf8("\U0001F3CF");
    // The bytes follow the bit pattern of UTF-8 but encode '/' in two bytes and the surrogate
    // U+D800, both of which the standard forbids. The check for UTF-8 must be strict enough to
    // refuse them, and then each byte is read as Windows-1252.
    QTest::newRow("overlong and surrogate forms are not UTF-8")
        << bowler("\xc0\xaf\xed\xa0\x80") << QByteArray()
        << QString::fromUtf16(u"\u00c0\u00af\u00ed\u00a0\u20ac");
    QTest::newRow("declared encoding wins")
        << "<?xml version='1.0' encoding='ISO-8859-7'?>" + bowler("\xc1") << QByteArray("koi8-r")
        << QString::fromUtf16(u"\u0391");
    // The array is in the byte order of the machine and the mark at its start tells the parser
    // which one that is. The size leaves off the two bytes of the terminating zero.
    const char16_t utf16[] = u"\uFEFF<c><bowler name='\u00e9\u0391'/></c>";
    QTest::newRow("UTF-16 with a byte order mark")
        << QByteArray(reinterpret_cast<const char*>(utf16), sizeof utf16 - 2)
        << QByteArray("cp1252") << QString::fromUtf16(u"\u00e9\u0391");
    // Each euro sign takes three bytes in UTF-8, so the 100,000 characters need 300,000.
    // kFieldTextBytes can't go below that without cutting this name short.
    QTest::newRow("long undeclared 8-bit text")
        << bowler(QByteArray(100000, '\x80')) << QByteArray() << QString(100000, QChar(0x20ac));
}

void TestScoreXml::encodings()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, charset);
    QFETCH(QString, name);
    MatchScore s;
    QString error;
    QVERIFY2(ParseScoreXml(xml, &s, error, charset), qPrintable(error));
    QCOMPARE(s.bowler.name, name);
}

void TestScoreXml::dtdDefaultsComeFromTheDocumentOnly()
{
    // Defaults are read from the internal subset; an external subset or an
    // external parameter entity that would bring more is never opened.
    QTemporaryFile dtd;
    QVERIFY(dtd.open());
    dtd.write("<!ATTLIST bowler name CDATA 'FROM OUTSIDE'>");
    // Without the flush the text could still sit in the buffer, and a parser that did open the
    // file would find it empty and pass the test.
    dtd.flush();
    const QByteArray url = "file://" + dtd.fileName().toUtf8();
    QString error;

    MatchScore s;
    QVERIFY(ParseScoreXml("<!DOCTYPE c SYSTEM '" + url + "'><c><bowler/></c>", &s, error));
    QCOMPARE(s.bowler.name, QString());

    MatchScore t;
    ParseScoreXml("<!DOCTYPE c [<!ENTITY % ext SYSTEM '" + url + "'> %ext;]><c><bowler/></c>", &t,
                  error); // refusing the entity may or may not fail the parse
    QCOMPARE(t.bowler.name, QString());

    // A proxy's XHTML error page names its DTD on the network.
    MatchScore u;
    QVERIFY(
        ParseScoreXml("<?xml version='1.0'?>\n<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.1//EN' "
                      "'http://127.0.0.1:9/xhtml11.dtd'><html><bowler/></html>",
                      &u, error));
    QCOMPARE(u.bowler.name, QString());
}

void TestScoreXml::sameFieldTwiceIsStable()
{
    // XML names are case-sensitive, so runs and RUNS may stand on one element although both set
    // the same field. The last one in the document wins: 2 for the bowler, and 8 for teamA, where
    // the capitalised name comes first, so the result can't come from sorting the names.
    const QByteArray xml = Card("<bowler runs='1' RUNS='2' message='m' matchstatus='s'/>"
                                "<teamA Runs='9' runs='8'/>");
    // Repeated so that an order which changed from one parse to the next, such as that of a hash
    // table, would show up.
    for (int i = 0; i < 3; ++i) {
        MatchScore s;
        QString error;
        QVERIFY(ParseScoreXml(xml, &s, error));
        QCOMPARE(s.bowler.runs, 2);
        QCOMPARE(s.bowler.status, QStringLiteral("s"));
        QCOMPARE(s.teamA.runs, 8);
    }
}

void TestScoreXml::deepNesting()
{
    // Within the parser's limit the walk still finds an element at the bottom.
    const int accepted = 250;
    QByteArray ok = QByteArray("<a>").repeated(accepted) + "<bowler name='Deep'/>" +
                    QByteArray("</a>").repeated(accepted);
    MatchScore s;
    QString error;
    QVERIFY(ParseScoreXml(ok, &s, error));
    QCOMPARE(s.bowler.name, QStringLiteral("Deep"));

    // Far past the accepted depth the parse has to end in an ordinary error, without using up the
    // stack, and at a cost that fits the page's 700,000 bytes.
    const int depth = 100000;
    const QByteArray deep = QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
    const double start = CpuSeconds();
    MatchScore t;
    QVERIFY(!ParseScoreXml(deep, &t, error));
    const double cpu = CpuSeconds() - start;
    QCOMPARE(error, QStringLiteral("XML Parser error"));
    VERIFY_NOT_RUNAWAY("100,000 levels", cpu, "an ordinary page of that size",
                       OrdinaryCpu(deep.size()));
}

void TestScoreXml::nestedTextElements()
{
    // 250 nested teamA around 12 MB of text: reading the text at every
    // level would copy the page 250 times.
    const int depth = 250;
    const QByteArray xml = "<card>" + QByteArray("<teamA>").repeated(depth) +
                           QByteArray(12 * 1024 * 1024, 'x') +
                           QByteArray("</teamA>").repeated(depth) + "</card>";
    const double start = CpuSeconds();
    MatchScore s;
    QString error;
    QVERIFY(ParseScoreXml(xml, &s, error));
    const double cpu = CpuSeconds() - start;
    // The text is kept up to the field's bound (fieldTextIsBounded).
    QCOMPARE(s.teamA.team.size(), kFieldTextBytes);
    // The baseline holds the same 12 MB in a single teamA, so the ratio shows what the nesting
    // adds and not what the text costs.
    const QByteArray flat = "<card><teamA>" + QByteArray(12 * 1024 * 1024, 'x') + "</teamA></card>";
    VERIFY_NOT_RUNAWAY("12 MB of text in 250 nested teamA", cpu, "the text in one",
                       ParseCpu(flat, 2));
}

void TestScoreXml::largeDocument()
{
    // About 10 MB of bowlers; the last one wins, in time linear in the size.
    const QByteArray big = OrdinaryPage(10 * 1024 * 1024);
    const double start = CpuSeconds();
    MatchScore s;
    QString error;
    QVERIFY(ParseScoreXml(big, &s, error));
    const double cpu = CpuSeconds() - start;
    QCOMPARE(s.bowler.name, QStringLiteral("Last"));
    VERIFY_NOT_RUNAWAY("10 MB of bowlers", cpu, "a 256 kB page per byte", OrdinaryCpu(big.size()));
}

void TestScoreXml::noExternalLoads()
{
    QTemporaryFile secret;
    QVERIFY(secret.open());
    secret.write("TOP SECRET");
    secret.flush();
    const QByteArray path = secret.fileName().toUtf8();

    const QByteArray external =
        "<!DOCTYPE c [<!ENTITY x SYSTEM 'file://" + path + "'>]><c><teamA>&x;</teamA></c>";
    MatchScore s;
    QString error;
    ParseScoreXml(external, &s, error); // refusing the entity may or may not fail the parse
    // Whether the parse succeeds is left open, so the check is only that the file's content did
    // not reach the card.
    QVERIFY(!s.teamA.team.contains("SECRET"));

    // The file holds no DTD markup, so the page is expected to parse just as if the external
    // subset had not been named.
    const QByteArray dtd = "<!DOCTYPE c SYSTEM 'file://" + path + "'><c><bowler name='B'/></c>";
    MatchScore t;
    QVERIFY(ParseScoreXml(dtd, &t, error));
    QCOMPARE(t.bowler.name, QStringLiteral("B"));

    const QByteArray net = "<!DOCTYPE c SYSTEM 'http://127.0.0.1:9/x.dtd'><c/>";
    QVERIFY(ParseScoreXml(net, &t, error));
}

void TestScoreXml::entityExpansionIsBounded()
{
    QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY l0 'lol'>";
    // Each entity is ten of the one before, so l11 stands for 10 to the power 11 copies of "lol",
    // about 300 GB, from a page of about 700 bytes. The parse must refuse it; a shortened text
    // would not do.
    for (int i = 1; i < 12; ++i)
        laughs += QByteArray("<!ENTITY l%1 '").replace("%1", QByteArray::number(i)) +
                  QByteArray("&l%1;").replace("%1", QByteArray::number(i - 1)).repeated(10) + "'>";
    laughs += "]><l><teamA>&l11;</teamA></l>";
    const double start = CpuSeconds();
    MatchScore s;
    QString error;
    QVERIFY(!ParseScoreXml(laughs, &s, error));
    const double cpu = CpuSeconds() - start;
    QCOMPARE(error, QStringLiteral("XML Parser error"));
    // Priced against a fixed 256 kB page, because a baseline scaled to the 700 bytes of this one
    // would be too small to compare with.
    VERIFY_NOT_RUNAWAY("entity expansion", cpu, "an ordinary 256 kB page", OrdinaryCpu(256 * 1024));
}

void TestScoreXml::manyNewNamesDoNotWearOutTheParser()
{
    // A feed that sends about 1 MB of new element names on every poll: each
    // page costs what the first did, and a card still parses afterwards.
    QString error;
    for (int page = 0; page < 6; ++page) {
        QByteArray xml = "<card>";
        // The page number is part of the name, as in n0x5 and n1x5, so no name comes back on a
        // later page and the run sends 600,000 different ones.
        const QByteArray prefix = "<n" + QByteArray::number(page) + "x";
        for (int i = 0; i < 100000; ++i)
            xml += prefix + QByteArray::number(i) + "/>";
        xml += "</card>";
        const double start = CpuSeconds();
        MatchScore s;
        QVERIFY(ParseScoreXml(xml, &s, error));
        const double cpu = CpuSeconds() - start;
        VERIFY_NOT_RUNAWAY(QStringLiteral("page %1 of new names").arg(page), cpu,
                           "an ordinary page of that size", OrdinaryCpu(xml.size()));
    }
    MatchScore s;
    // The card brings one more new name, scoreline, ahead of the bowler: a parser that could take
    // no further names would fail here or lose the bowler.
    QVERIFY(ParseScoreXml(Card("<scoreline/><bowler name='Still here'/>"), &s, error));
    QCOMPARE(s.bowler.name, QStringLiteral("Still here"));
}

void TestScoreXml::pageFacts_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("cardElement");
    // A lower bound for parsedBytes divided by the page size: 1 means at least the page itself.
    QTest::addColumn<int>("expansion"); // what the parse went through, at least, per page byte

    QTest::newRow("card") << Card("<teamA runs='1'>T</teamA>") << true << 1;
    QTest::newRow("any case, any depth") << QByteArray("<a><b><BOWLER/></b></a>") << true << 1;
    // The batsman exists only in the entity's replacement text, so the fact must come from the
    // parsed elements and not from a search of the page's bytes.
    QTest::newRow("through an entity")
        << QByteArray("<!DOCTYPE c [<!ENTITY b '<batsman/>'>]><c>&b;</c>") << true << 1;
    QTest::newRow("XHTML maintenance page")
        << QByteArray("<?xml version='1.0'?>\n<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 "
                      "Strict//EN' 'http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd'>\n<html "
                      "xmlns='http://www.w3.org/1999/xhtml'><head><title>Down for "
                      "maintenance</title></head><body><p>Back soon</p></body></html>")
        << false << 1;
    // Being the root does not count: only elements that the card reads from do, and scorecard is
    // not one.
    QTest::newRow("an empty root") << QByteArray("<scorecard/>") << false << 1;
    QTest::newRow("names in a comment, text or with a prefix")
        << QByteArray("<c xmlns:x='u'><!-- <bowler/> --><x:bowler/><y:teamA/>batsman</c>") << false
        << 1;
    // The trim after a poll must know what a small page grew to.
    QTest::newRow("10,000-byte default on 100,000 elements")
        << DefaultedPage("x", "a", 10000, 100000) << false << 1000;
    // The page is about 4,000 bytes and its 1,000 references expand to 1,000,000, roughly 250 for
    // each byte of the page, well above the 100 asked for.
    QTest::newRow("entities") << "<!DOCTYPE c [<!ENTITY e '" + QByteArray(1000, 'e') + "'>]><c>" +
                                     QByteArray("&e;").repeated(1000) + "</c>"
                              << false << 100;
}

void TestScoreXml::pageFacts()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, cardElement);
    QFETCH(int, expansion);

    MatchScore s;
    QString error;
    PageFacts facts;
    QVERIFY(ParseScoreXml(page, &s, error, {}, &facts));
    QCOMPARE(facts.cardElement, cardElement);
    // The factor is widened before multiplying so that the product is computed in the type of the
    // sizes.
    QVERIFY2(facts.parsedBytes >= qsizetype(expansion) * page.size(),
             qPrintable(QString::number(facts.parsedBytes)));
    // A page that fails on its last byte went through as much.
    PageFacts failed;
    // A lone '<' after the root makes the page malformed only at its very end. The facts must be
    // filled in on failure too, or a caller would take a page that expanded greatly and then
    // failed for a cheap one.
    QVERIFY(!ParseScoreXml(page + "<", &s, error, {}, &failed));
    QVERIFY(failed.parsedBytes >= facts.parsedBytes);
}

void TestScoreXml::dtdDefaultsInTheCardAreBounded()
{
    // Every use of an element repeats its defaults: the card takes up to
    // 4 MiB of them from one page, far more than any card's DTD needs, and
    // past that the page is refused rather than read for seconds.
    MatchScore s;
    QString error;
    // 400 uses of 10,000 bytes are 4,000,000, just under the 4,194,304 of 4 MiB. The 500 uses
    // further down make 5,000,000 and go over.
    QVERIFY(ParseScoreXml(DefaultedPage("bowler", "name", 10000, 400), &s, error));
    QCOMPARE(s.bowler.name, QString(10000, QLatin1Char('d')));
    MatchScore t;
    QVERIFY(!ParseScoreXml(DefaultedPage("bowler", "name", 10000, 500), &t, error));
    QCOMPARE(error, QStringLiteral("XML Parser error"));
    // Bowlers read before the bound was passed must not show: a refused page leaves the card as it
    // was.
    QCOMPARE(t, MatchScore{});
    // Defaults that no field of the card takes cost nothing.
    MatchScore u;
    QVERIFY(ParseScoreXml(DefaultedPage("bowler", "spin", 10000, 100000), &u, error));
    QCOMPARE(u, MatchScore{});
}

// The rows describe three removals, "<br>", then "<BR>", then '&', each made in a single pass over
// the page. Mixed case and the self-closing form are left alone, and of "&amp;" only the first
// character goes.
void TestScoreXml::cleanPage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("<br>") << QByteArray("a<br>b<br>") << QByteArray("ab");
    QTest::newRow("<BR>") << QByteArray("<BR>a<BR>b") << QByteArray("ab");
    QTest::newRow("<Br> stays") << QByteArray("a<Br>b<bR>") << QByteArray("a<Br>b<bR>");
    QTest::newRow("<br/> stays") << QByteArray("a<br/>b<BR />") << QByteArray("a<br/>b<BR />");
    QTest::newRow("&amp;") << QByteArray("R&amp;D") << QByteArray("Ramp;D");
    QTest::newRow("a&b") << QByteArray("a&b&&") << QByteArray("ab");
    // Taking out the inner "<br>" joins what is around it into a new "<br>", which stays because
    // the pass does not go back.
    QTest::newRow("one pass each") << QByteArray("<b<br>r>") << QByteArray("<br>");
    // The order shows here. The pass for "<br>" finds nothing, and removing "<BR>" afterwards
    // leaves a "<br>" behind. With the passes swapped the result would be empty.
    QTest::newRow("<br> before <BR>") << QByteArray("<br<BR>>") << QByteArray("<br>");
    // Explicit lengths again, as the zero byte would end a C string: 13 bytes before, and 9 once
    // the four of "<br>" are gone.
    QTest::newRow("zero byte kept")
        << QByteArray("<a>\0<br>b</a>", 13) << QByteArray("<a>\0b</a>", 9);
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestScoreXml::cleanPage()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, expected);

    CleanScorePage(page);
    QCOMPARE(page, expected);
}

void TestScoreXml::cleanPageInPieces_data()
{
    // Fills this test's table with the same rows, so cutting into pieces is held to the same
    // results as cleaning the page at once.
    cleanPage_data();
}

void TestScoreXml::cleanPageInPieces()
{
    // However the page is cut into pieces, a "<br>" across a cut included.
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, expected);

    // Sizes run from single bytes to the whole page, so a cut falls at every position at least
    // once. The lower limit of 1 lets the empty page through the loop once, where Finish is called
    // without any Add.
    for (qsizetype size = 1; size <= qMax<qsizetype>(page.size(), 1); ++size) {
        // One cleaner serves all pieces of one page, since a piece ending in "<b" can't be judged
        // until the next arrives. Finish has to follow the last piece before the output is
        // complete, and the next size starts with a new cleaner.
        PageCleaner cleaner;
        std::string out;
        for (qsizetype at = 0; at < page.size(); at += size)
            cleaner.Add(
                std::string_view(page.constData() + at, size_t(qMin(size, page.size() - at))), out);
        cleaner.Finish(out);
        QCOMPARE(QByteArray::fromStdString(out), expected);
    }
}

void TestScoreXml::readPageEncodings_data()
{
    // Shared with ParseScoreXml, so a row added there must hold with cleaning as well: a name
    // containing '&' or a line break would read differently here.
    encodings_data();
}

void TestScoreXml::readPageEncodings()
{
    // A page is decoded as the parser decodes it.
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, charset);
    QFETCH(QString, name);
    MatchScore s;
    QString error;
    QVERIFY2(ReadScorePage(xml, &s, error, charset), qPrintable(error));
    QCOMPARE(s.bowler.name, name);
}

void TestScoreXml::readPageCleansCharacters_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("team"); // of teamA

    const auto card = [](const QString& team) {
        return "<card><teamA runs='1'>" + team + "</teamA></card>";
    };
    // U+0126 and U+2666 hold the byte 0x26 in UTF-16.
    const QString holland = QString::fromUtf16(u"\u0126olland \u2666");
    // In this byte order U+0126 is stored as 26 01 and U+2666 as 66 26. Cleaning the raw bytes
    // would take out the 26 and break up the characters, so the page has to be decoded first.
    QTest::newRow("UTF-16LE, a 0x26 byte in a character")
        << Utf16(card(holland), false) << QByteArray() << holland;
    QTest::newRow("UTF-16BE, a 0x26 byte in a character")
        << Utf16(card(holland), true) << QByteArray("ISO-8859-7") << holland;
    // The tags go first and then the '&' characters. The spaces on both sides of the single '&'
    // remain, hence the two in a row before "Co".
    QTest::newRow("UTF-16LE, '&' and <br> as characters")
        << Utf16(card("Smith &amp; Jones<br> & Co<BR>"), false) << QByteArray()
        << "Smith amp; Jones  Co";
    // The page has no '&' byte at all; it appears only after decoding. The two at the end are
    // removed as well, and the space before them is trimmed from the field.
    QTest::newRow("UTF-7, '&' written +ACY-")
        << QByteArray("<?xml version='1.0' encoding='UTF-7'?>") +
               card("Tom +ACY-amp; Jerry +ACY-+ACY-").toLatin1()
        << QByteArray() << "Tom amp; Jerry";
    QTest::newRow("UTF-7, <br> written in base64")
        << QByteArray(
               "<?xml version='1.0' encoding='UTF-7'?><card><teamA runs='1'>A+ADw-br+AD4-B</teamA>"
               "<bowler name='+AMk-'/></card>")
        << QByteArray() << "AB";
    // Removing the inner "<br>" from "<b<br>r/>" leaves "<br/>", which the parser then reads as an
    // empty element. It adds nothing to the text, and the space before it is trimmed.
    QTest::newRow("UTF-8, as CleanScorePage")
        << card("R&amp;D <br>A<BR>B <b<br>r/>").toUtf8() << QByteArray() << "Ramp;D AB";
    QTest::newRow("UTF-8 with a byte order mark")
        << "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>" +
               card(QString::fromUtf8("Caf\u00e9 & Bar")).toUtf8()
        << QByteArray() << QString::fromUtf8("Caf\u00e9  Bar");
    QTest::newRow("undeclared 8-bit")
        << QByteArray("<card><teamA runs='1'>Caf\xe9 &<br>Bar</teamA></card>") << QByteArray()
        << QString::fromUtf8("Caf\u00e9 Bar");
    // A bare '&' is not allowed in XML, so this page parses only because it is cleaned before the
    // parser sees it.
    QTest::newRow("8-bit of the Content-Type")
        << QByteArray("<card><teamA runs='1'>\xc1&\xe1</teamA></card>") << QByteArray("ISO-8859-7")
        << QString::fromUtf16(u"\u0391\u03b1");
    QTest::newRow("Shift_JIS declared")
        << QByteArray(
               "<?xml version='1.0' encoding='Shift_JIS'?><card><teamA runs='1'>\x93\x8c&amp;"
               "\x8b\x9e</teamA></card>")
        << QByteArray() << QString::fromUtf16(u"\u6771amp;\u4eac");
    // A page far larger than the pieces it is read in, with a line break
    // across every cut.
    QTest::newRow("long page") << card(QString("a<br>").repeated(20000) + "&").toUtf8()
                               << QByteArray() << QString(20000, QLatin1Char('a'));
}

void TestScoreXml::readPageCleansCharacters()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, charset);
    QFETCH(QString, team);
    MatchScore s;
    QString error;
    QVERIFY2(ReadScorePage(page, &s, error, charset), qPrintable(error));
    QCOMPARE(s.teamA.team, team);
    // The attribute next to the cleaned text must survive, which shows that the markup around it
    // was not damaged.
    QCOMPARE(s.teamA.runs, 1);
}

void TestScoreXml::readPageFailures_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut off") << QByteArray("<card><teamA runs='1'>North</te");
    QTest::newRow("declared UTF-8, stray byte")
        << QByteArray("<?xml version='1.0' encoding='UTF-8'?><card>\xe9</card>");
    // Unlike an unknown charset in the Content-Type, which is passed over, an unknown encoding
    // declared by the page itself is an error.
    QTest::newRow("an encoding no one knows")
        << QByteArray("<?xml version='1.0' encoding='x-klingon'?><card><bowler/></card>");
    QTest::newRow("UTF-16, a surrogate alone")
        << Utf16(QString::fromUtf16(u"<card><bowler name='\xd800'/></card>"), false);
    QTest::newRow("Shift_JIS, a byte it does not allow")
        << QByteArray("<?xml version='1.0' encoding='Shift_JIS'?><card>\x85\x40</card>");
    QTest::newRow("zero byte inside") << QByteArray("<card>\0</card>", 14);
}

void TestScoreXml::readPageFailures()
{
    QFETCH(QByteArray, page);
    MatchScore s;
    s.currentInnings = "untouched";
    QString error;
    QVERIFY(!ReadScorePage(page, &s, error));
    QCOMPARE(error, QStringLiteral("XML Parser error"));
    QCOMPARE(s.currentInnings, QStringLiteral("untouched"));
}

void TestScoreXml::entitiesBehindAnEncoding_data()
{
    QTest::addColumn<QByteArray>("page");

    // A 1 MiB entity referenced 200 times from three nested text elements:
    // the '&' of each reference is a character the cleaning removes, however
    // the page writes it.
    const QByteArray doctype = "<!DOCTYPE c [<!ENTITY big '" + QByteArray(1 << 20, 'x') + "'>]>";
    // The '%' marks where the references go. The three elements have different names, so each
    // keeps the text it contains, and an expansion would be collected three times over.
    const QByteArray body = "<teamA><teamB><currentinnings>%</currentinnings></teamB></teamA>";
    // In UTF-7 "+ACY-" is '&', so looking for that byte in the page would miss all 200 references.
    const QByteArray utf7 = "<?xml version='1.0' encoding='UTF-7'?>" + doctype + "<c>" +
                            QByteArray(body).replace("%", QByteArray("+ACY-big;").repeated(200)) +
                            "</c>";
    QTest::newRow("UTF-7") << utf7;
    const QByteArray plain =
        doctype + "<c>" + QByteArray(body).replace("%", QByteArray("&big;").repeated(200)) + "</c>";
    QTest::newRow("UTF-16LE") << Utf16(QString::fromLatin1(plain), false);
    QTest::newRow("UTF-8") << plain;
}

void TestScoreXml::entitiesBehindAnEncoding()
{
    QFETCH(QByteArray, page);
    MatchScore s;
    QString error;
    PageFacts facts;
    QVERIFY2(ReadScorePage(page, &s, error, {}, &facts), qPrintable(error));
    // Nothing was expanded: the parse went through the page and its own
    // text, no more.
    QVERIFY2(facts.parsedBytes < 3 * page.size(), qPrintable(QString::number(facts.parsedBytes)));
    // With the '&' gone a reference is just the four characters "big;". The field holds 800
    // characters where expansion would have made 200 MiB.
    const QString references = QString("big;").repeated(200);
    QCOMPARE(s.currentInnings, references);
    QCOMPARE(s.teamA.team, references);
    QCOMPARE(s.teamB.team, references);
}

void TestScoreXml::fieldTextIsBounded_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("unit"); // the field is this, repeated as often as the bound allows

    // 2 MiB of text in three text elements nested in one another; the same
    // as an attribute, and through an entity.
    const auto nested = [](const QByteArray& text) {
        return "<c><teamA><teamB><currentinnings>" + text +
               "</currentinnings></teamB></teamA><bowler name='" + text + "'/></c>";
    };
    // The text must be longer than kFieldTextBytes in all rows, or nothing would be cut and the
    // test would show nothing.
    const int bytes = 2 << 20;
    QTest::newRow("ASCII") << nested(QByteArray(bytes, 'x')) << "x";
    QTest::newRow("8-bit, two bytes each in UTF-8")
        << "<?xml version='1.0' encoding='ISO-8859-1'?>" + nested(QByteArray(bytes, '\xe9'))
        << QString(QChar(0xe9));
    // Each 0x80 byte becomes a euro sign of three bytes, so 2 MiB of page turns into 6 MiB of
    // text. The bound applies to the decoded text and not to the bytes of the page.
    QTest::newRow("undeclared 8-bit, three bytes each in UTF-8")
        << nested(QByteArray(bytes, '\x80')) << QString(QChar(0x20ac));
    QTest::newRow("four bytes each") << nested(QByteArray("\xf0\x9f\x8f\x8f").repeated(bytes / 4))
                                     << QString::fromUtf8("\U0001F3CF");
    // 32 references to 64 KiB give the same 2 MiB, but from a page that is itself small.
    QTest::newRow("through an entity") << "<!DOCTYPE c [<!ENTITY e '" + QByteArray(64 * 1024, 'e') +
                                              "'>]>" + nested(QByteArray("&e;").repeated(32))
                                       << "e";
}

void TestScoreXml::fieldTextIsBounded()
{
    // Each field is cut to its bound before it is stored, at a character,
    // whatever the nesting or the encoding.
    QFETCH(QByteArray, page);
    QFETCH(QString, unit);
    // The division rounds down, so a character that would only partly fit is left out whole: a
    // bound of 10 bytes would hold three characters of three bytes.
    const qsizetype units = kFieldTextBytes / unit.toUtf8().size();
    const QString expected = unit.repeated(units);
    for (const bool cleaned : {false, true}) {
        MatchScore s;
        QString error;
        const bool read = cleaned ? ReadScorePage(page, &s, error) : ParseScoreXml(page, &s, error);
        QVERIFY2(read, qPrintable(error));
        // Only the entity row contains '&'. Uncleaned, its references expand and the fields are
        // filled to the bound like the others; cleaned, they are plain text and the field is 64
        // characters long.
        if (!page.contains('&') || !cleaned) {
            QCOMPARE(s.currentInnings, expected);
            QCOMPARE(s.teamA.team, expected);
            QCOMPARE(s.teamB.team, expected);
            QCOMPARE(s.bowler.name, expected);
        } else {
            QCOMPARE(s.teamA.team, QString("e;").repeated(32)); // the entity is never reached
        }
    }
}

// Supplies a main() with a QCoreApplication and no GUI, so the tests run without a display. The
// include after it brings in the generated code for the Q_OBJECT class, which is needed here
// because the class is defined in a .cpp file, and it must come after the class.
QTEST_GUILESS_MAIN(TestScoreXml)
#include "tst_scorexml.moc"
