// SPDX-License-Identifier: MIT
// Alerts as desktop notifications, on a private session bus that
// tst_desktopnotifier.py sets up in turn: a fake server of its own that
// records each call and answers as told (org.stumpwatch.FakeNotifications),
// the real dunst, the real xfce4-notifyd, and no server at all. Each run of
// this program is given the functions for the server of that step.
#include "desktopnotifier.h"
#include "feedtext.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>

namespace {

// Limits both the blocking bus calls and the polling waits. A wait ends as soon as its condition
// holds, so a passing test does not spend this minute.
constexpr int kWaitMs = 60000;
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// A second interface at the same service name and object path as the notification one, so
// CallServer reaches both and only its interface argument differs.
const QString kControl = QStringLiteral("org.stumpwatch.FakeNotifications");
const QString kDunst = QStringLiteral("org.dunstproject.cmd0");
const QString kScore = QStringLiteral("Riverside 12/0 (2.1 ov)");
// Holds a tag pair and a bare ampersand: a server that reads markup would drop the tags or reject
// the text unless the notifier escapes it.
const QString kMarkupScore = QStringLiteral("<b>Riverside</b> & Co 181/3 (36.5 ov, target 186)");

// Sends one call to the notification object and blocks for the reply. An error is logged and
// returned like any other reply, so callers that read `value(0)` of its arguments get an invalid
// variant. QDBus::Block runs no event loop, so signals and asynchronous replies that arrive
// meanwhile reach their slots later, when the test processes events.
QDBusMessage CallServer(const QString& interface, const QString& method,
                        const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kWaitMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning("%s: %s", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply;
}

// The tests that need a server compare this name first, so a run against the wrong one stops
// there. A failed call gives an empty string, which matches none of the expected names.
QString ServerName()
{
    return CallServer(kService, QStringLiteral("GetServerInformation"))
        .arguments()
        .value(0)
        .toString();
}

// What the fake was sent in one Notify call, and the id it gave.
struct NotifyCall {
    // The fields stand in the order in which the fake packs them, and Calls reads them in that
    // same order.
    QString app;
    // Id of the notification this one takes the place of; 0 when it replaces nothing.
    uint replaces = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = -1;
    uint id = 0;
};

// Fetches the fake's whole record since the last Configure, oldest first, and unpacks it by hand:
// an array of structures comes from Qt D-Bus as a QDBusArgument still to be read.
QList<NotifyCall> Calls()
{
    const QDBusMessage reply = CallServer(kControl, QStringLiteral("Calls"));
    QList<NotifyCall> calls;
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        NotifyCall call;
        list.beginStructure();
        // Reading is positional, so a change to the structure the fake sends must be made here in
        // the same place and with the same type.
        list >> call.app >> call.replaces >> call.icon >> call.summary >> call.body >>
            call.actions >> call.hints >> call.timeout >> call.id;
        list.endStructure();
        calls << call;
    }
    list.endArray();
    return calls;
}

// The calls the fake has had, once there are at least `count`.
QList<NotifyCall> CallsOnce(qsizetype count)
{
    // The count is a minimum, so callers compare the size again to catch a call too many. On a
    // timeout the calls seen so far are returned, and that comparison then fails with the real
    // number.
    QList<NotifyCall> calls;
    // Each poll overwrites `calls`, so the last answer is the one returned. qWaitFor processes
    // events between polls, which lets the notifier get its replies and send the alerts that wait
    // for them.
    if (!QTest::qWaitFor([&] { return (calls = Calls()).size() >= count; }, kWaitMs))
        qWarning("the fake had %lld calls, not %lld", qlonglong(calls.size()), qlonglong(count));
    return calls;
}

// A fresh start for the fake: no calls, these capabilities (or an error for
// GetCapabilities), error replies to the methods in `refuse`, and no reply
// to those in `hold` until Release.
void Configure(const QStringList& capabilities = {QStringLiteral("actions"),
                                                  QStringLiteral("body")},
               const QStringList& refuse = {}, const QStringList& hold = {})
{
    // The fake lives on from one test row to the next, so each test that uses it calls this before
    // its first alert; otherwise the counts would include earlier calls.
    CallServer(kControl, QStringLiteral("Configure"), {capabilities, refuse, hold});
}

// For control calls whose result does not matter. It still blocks for the reply, so the fake has
// answered before the test goes on.
void Control(const QString& method, const QVariantList& arguments = {})
{
    CallServer(kControl, method, arguments);
}

// The rendered text of a line of Pango markup, or a note that it is none.
QString MarkupText(const QString& markup)
{
    // XML needs a single root element, which a line of markup lacks, so one is put around it. For
    // example, "&lt;b&gt;Riverside" comes out as "<b>Riverside", while "<b>Riverside</b>" comes
    // out as "Riverside" and so shows that the tags were taken as formatting.
    QXmlStreamReader reader(QStringLiteral("<markup>") + markup + QStringLiteral("</markup>"));
    QString text;
    while (!reader.atEnd()) {
        // Text can come in several pieces, before, inside and after an element, so the pieces are
        // joined.
        if (reader.readNext() == QXmlStreamReader::Characters)
            text += reader.text();
    }
    return reader.hasError() ? QStringLiteral("(not markup: ") + markup + QLatin1Char(')') : text;
}

// dunst's history, newest first.
QList<QVariantMap> DunstHistory()
{
    const QDBusMessage reply = CallServer(kDunst, QStringLiteral("NotificationListHistory"));
    QList<QVariantMap> entries;
    // Each element is a map from string to variant, which Qt D-Bus can read straight into a
    // QVariantMap.
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QVariantMap entry;
        list >> entry;
        entries << entry;
    }
    list.endArray();
    return entries;
}

// Reads one of dunst's numeric properties. The value comes wrapped in a D-Bus variant and is
// unwrapped before the conversion. A failed read gives 0, the same as an empty queue.
uint DunstCount(const char* property)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({kDunst, QString::fromLatin1(property)});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kWaitMs);
    return reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

// The history entry of ours whose summary is `summary`, once dunst has it:
// what it shows is closed first, so that it goes to the history.
std::optional<QVariantMap> DunstEntry(const QString& summary)
{
    // Meant to be polled: as long as the alert has not reached dunst there is nothing to close and
    // no match, and the caller tries again. Calling it dismisses whatever is on show, including
    // alerts that do not expire by themselves.
    if (DunstCount("displayedLength") + DunstCount("waitingLength") > 0)
        CallServer(kDunst, QStringLiteral("NotificationCloseAll"));
    // The newest entry comes first, so if a summary occurs twice the latest one is returned.
    for (const QVariantMap& entry : DunstHistory()) {
        if (entry.value(QStringLiteral("appname")).toString() == QLatin1String("StumpWatch") &&
            entry.value(QStringLiteral("summary")).toString() == summary)
            return entry;
    }
    return std::nullopt;
}

// Collects the texts of the items that the failed signal carried as its first argument. They are
// sorted so that a test does not depend on the order in which failures arrive.
QStringList Texts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& arguments : spy)
        texts << arguments.at(0).value<NotifyItem>().text;
    texts.sort();
    return texts;
}

// Which picture an alert of sendsTheAlert carries.
constexpr int kTemplatePicture = 0;
constexpr int kNoPicture = 1;
constexpr int kSeeThroughPicture = 2;

// A picture with see-through pixels and rows whose length is no multiple of
// four, unlike the built-in pictures.
QImage SeeThroughPicture()
{
    QImage image(33, 17, QImage::Format_ARGB32);
    // The products stay within a byte: x * 7 reaches 224, y * 13 reaches 208, and alpha runs from
    // 0 to (32 + 16) * 5 = 240. Colour changes along both axes, so swapped sides or shifted rows
    // would show up in the comparison.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 13, 200, (x + y) * 5));
    }
    return image;
}

} // namespace

// The reasons the server gives in NotificationClosed, as it says them.
class ClosedWatcher : public QObject {
    Q_OBJECT

public:
    // The service name doubles as the interface name here, hence kService twice. The connection is
    // made by slot name, so the signature in SLOT must match the slot below. A watcher has to
    // exist before the alert is sent, or it could miss the signal.
    ClosedWatcher()
    {
        QDBusConnection::sessionBus().connect(kService, kPath, kService,
                                              QStringLiteral("NotificationClosed"), this,
                                              SLOT(Closed(uint, uint)));
    }

    // One entry for each signal, whatever notification it was about; the id is not checked.
    QList<uint> reasons;

private slots:
    void Closed(uint /*id*/, uint reason) { reasons << reason; }
};

// Qt Test runs each private slot as a test and calls the slot with the same name plus _data first
// to get its rows. The tests share only the templates and the server's own state, and each makes
// its own notifier, so no remembered id passes from one to the next.
class TestDesktopNotifier : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // The fake server.
    void sendsTheAlert_data();
    void sendsTheAlert();
    void bodyStaysText_data();
    void bodyStaysText();
    void replacesItsFamily();
    void forgetsAClosedOne_data();
    void forgetsAClosedOne();
    void refusalFails_data();
    void refusalFails();
    void defaultActionActivates_data();
    void defaultActionActivates();
    void replyAfterItIsGone_data();
    void replyAfterItIsGone();

    // dunst.
    void dunstShowsIt_data();
    void dunstShowsIt();
    void dunstKeepsOnePerFamily();

    // xfce4-notifyd.
    void xfceShowsIt();

    // No server, or no bus.
    void failsWithoutAServer();

private:
    // The family's template as an alert fills it.
    NotifyItem Alert(AlertFamily family, const QString& text) const;

    // Filled once in initTestCase. Alert hands out copies, so a test may change its item without
    // affecting the next one.
    NotifyTemplates templates;
};

void TestDesktopNotifier::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the remaining tests, so no alert goes to a
    // desktop by way of a missing or default bus address.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QFAIL("run by tst_desktopnotifier.py, on a private session bus");
    qDBusRegisterMetaType<QList<QVariantMap>>();
    templates = BuildNotifyTemplates(RectL{0, 0, 250, 110});
}

NotifyItem TestDesktopNotifier::Alert(AlertFamily family, const QString& text) const
{
    // Zero seconds means that the alert stays until dismissed, so a family that stays once raised
    // loses its template's time here. The tests expect this of the Result family.
    NotifyItem item = templates[family];
    // As the monitor raises it (ScoreCycle::Raise).
    if (LookOf(family).staysOnceRaised)
        item.seconds = 0;
    item.text = text;
    return item;
}

void TestDesktopNotifier::sendsTheAlert_data()
{
    // Families are passed as plain ints, a type Qt Test knows already, and cast back in the test.
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("picture");      // kTemplatePicture, kNoPicture or kSeeThroughPicture
    QTest::addColumn<QString>("keptHint"); // "resident" (until dismissed) or "transient"

    const QString name = FeedText(QStringLiteral("Ashdown Pell"));
    QTest::newRow("bowler") << int(AlertFamily::Bowler) << QStringLiteral("current bowler ") + name
                            << kTemplatePicture << "transient";
    QTest::newRow("batsman") << int(AlertFamily::Batsman) << name + QStringLiteral(" Out ")
                             << kTemplatePicture << "transient";
    QTest::newRow("four") << int(AlertFamily::Four) << name + QStringLiteral(" ' FOUR ' ")
                          << kTemplatePicture << "transient";
    QTest::newRow("six") << int(AlertFamily::Six) << name + QStringLiteral(" ' SIXER' ")
                         << kTemplatePicture << "transient";
    QTest::newRow("match") << int(AlertFamily::Match)
                           << QStringLiteral("1st Innings  , Toss won by : Riverside")
                           << kTemplatePicture << "transient";
    // The one row that expects "resident", and so a timeout of 0.
    QTest::newRow("result stays") << int(AlertFamily::Result)
                                  << QStringLiteral("Riverside won by 4 wickets  Match over")
                                  << kTemplatePicture << "resident";
    // Same family and text as the "four" row, so the picture is all that differs.
    QTest::newRow("no picture") << int(AlertFamily::Four) << name + QStringLiteral(" ' FOUR ' ")
                                << kNoPicture << "transient";
    QTest::newRow("see-through picture")
        << int(AlertFamily::Six) << name + QStringLiteral(" ' SIXER ' ") << kSeeThroughPicture
        << "transient";
}

void TestDesktopNotifier::sendsTheAlert()
{
    QFETCH(int, family);
    QFETCH(QString, text);
    QFETCH(int, picture);
    QFETCH(QString, keptHint);
    QCOMPARE(ServerName(), QStringLiteral("fake"));
    Configure();

    NotifyItem item = Alert(AlertFamily(family), text);
    // Only this test's copy of the item is changed. The expected image is later taken from the
    // same item, so both sides of the comparison follow the replacement.
    if (picture == kNoPicture)
        item.picture = DeferredPicture();
    else if (picture == kSeeThroughPicture)
        item.picture = SeeThroughPicture();
    DesktopNotifier notifier;
    // The spy is set up before Notify, so that a failure at any point after it is counted.
    QSignalSpy failed(&notifier, &DesktopNotifier::failed);
    notifier.Notify(item, kScore);
    QList<NotifyCall> calls = CallsOnce(1);
    QCOMPARE(calls.size(), 1);
    const NotifyCall& call = calls.first();
    QCOMPARE(call.app, QStringLiteral("StumpWatch"));
    QCOMPARE(call.icon, QStringLiteral("stumpwatch"));
    QCOMPARE(call.replaces, 0u);
    QCOMPARE(call.summary, text);
    QCOMPARE(call.body, kScore);
    QCOMPARE(call.actions, QStringList({"default", "Show StumpWatch"}));
    // In milliseconds; 0: never expires.
    QCOMPARE(call.timeout, keptHint == QLatin1String("resident") ? 0 : item.seconds * 1000);
    // Guards the comparison above: a transient alert with 0 seconds would also match its own
    // product, 0, and yet would never expire.
    QVERIFY(keptHint == QLatin1String("resident") || item.seconds > 0);

    const QVariant urgency = call.hints.value(QStringLiteral("urgency"));
    // The type is checked before the value because QVariant converts freely: an int of 1 would
    // pass the value check alone.
    QCOMPARE(urgency.metaType().id(), int(QMetaType::UChar)); // a byte, as servers read it
    QCOMPARE(urgency.value<uchar>(), uchar(1));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")), QVariant("stumpwatch"));
    QCOMPARE(call.hints.value(keptHint), QVariant(true));
    const QString otherHint = keptHint == QLatin1String("resident") ? "transient" : "resident";
    // A hint that is absent and one that is false both pass, since a missing key gives an invalid
    // variant and that reads as false.
    QVERIFY(!call.hints.value(otherHint).toBool());

    const QImage expected = item.picture;
    if (expected.isNull()) {
        // Without a picture the hint has to be left out altogether, not sent with an empty image.
        QVERIFY(!call.hints.contains(QStringLiteral("image-data")));
    } else {
        const QVariant hint = call.hints.value(QStringLiteral("image-data"));
        QVERIFY(hint.canConvert<QDBusArgument>());
        const QDBusArgument data = hint.value<QDBusArgument>();
        // Width, height and row stride, the alpha flag, bits per sample and channels, then the
        // pixel bytes. Checking this first gives a clear failure, where reading a different
        // structure would leave the values below meaningless.
        QCOMPARE(data.currentSignature(), QStringLiteral("(iiibiiay)"));
        int width = 0, height = 0, rowstride = 0, bits = 0, channels = 0;
        bool alpha = false;
        QByteArray bytes;
        data.beginStructure();
        data >> width >> height >> rowstride >> alpha >> bits >> channels >> bytes;
        data.endStructure();
        QCOMPARE(QSize(width, height), expected.size());
        // Of the pictures used here, only the see-through one is sent with an alpha channel; the
        // built-in ones go as three channels.
        QCOMPARE(alpha, picture == kSeeThroughPicture);
        QCOMPARE(bits, 8);
        QCOMPARE(channels, alpha ? 4 : 3);
        QVERIFY(rowstride >= width * channels);
        // Exactly as long as the shape says, as dunst demands; the last row
        // needs no padding.
        QCOMPARE(bytes.size(), qsizetype(rowstride) * (height - 1) + width * channels);
        // This QImage uses the buffer in place and does not copy it, so `bytes` must stay alive
        // and unchanged as long as `sent` is in use.
        const QImage sent(reinterpret_cast<const uchar*>(bytes.constData()), width, height,
                          rowstride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        // The expected picture is brought to the format that was sent, so the comparison is about
        // pixels and not about how each side stores them.
        QCOMPARE(sent, expected.convertToFormat(sent.format()));
    }
    QCOMPARE(failed.size(), 0);
}

void TestDesktopNotifier::bodyStaysText_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<bool>("refuseAsking");
    QTest::addColumn<QString>("body");

    // What kMarkupScore becomes when its special characters are escaped.
    const QString escaped =
        QStringLiteral("&lt;b&gt;Riverside&lt;/b&gt; &amp; Co 181/3 (36.5 ov, target 186)");
    QTest::newRow("server reads markup")
        << QStringList{"actions", "body", "body-markup"} << false << escaped;
    // Here escaping would be wrong: a server that reads plain text would show "&lt;b&gt;"
    // literally.
    QTest::newRow("server reads text") << QStringList{"actions", "body"} << false << kMarkupScore;
    // dunst reads markup even when it does not say so.
    QTest::newRow("dunst, silent on markup")
        << QStringList{"actions", "body", "icon-static", "x-dunst-stack-tag"} << false << escaped;
    // GetCapabilities gets an error, so the notifier has nothing to go by, and escaped text is
    // expected.
    QTest::newRow("server does not say") << QStringList{} << true << escaped;
}

void TestDesktopNotifier::bodyStaysText()
{
    QFETCH(QStringList, capabilities);
    QFETCH(bool, refuseAsking);
    QFETCH(QString, body);
    QCOMPARE(ServerName(), QStringLiteral("fake"));
    Configure(capabilities, refuseAsking ? QStringList{"GetCapabilities"} : QStringList{});

    DesktopNotifier notifier;
    // The summary is plain text to every server: the program's own, as it is.
    const QString text =
        FeedText(QStringLiteral("<i>Kestrel</i> & Vane")) + QStringLiteral(" Out ");
    // Two alerts in a row from a new notifier: both are handed over before it can know the
    // server's capabilities. They belong to different families, so neither replaces the other.
    notifier.Notify(Alert(AlertFamily::Batsman, text), kMarkupScore);
    notifier.Notify(Alert(AlertFamily::Bowler, QStringLiteral("current bowler Orrin Tull")),
                    kMarkupScore);
    QList<NotifyCall> calls = CallsOnce(2);
    QCOMPARE(calls.size(), 2);
    // The first alert too: it waits for the answer.
    QCOMPARE(calls.at(0).summary, text);
    // The summary above holds tags and an ampersand too and must arrive unchanged in each row,
    // even where the body is escaped.
    QCOMPARE(calls.at(0).body, body);
    QCOMPARE(calls.at(1).body, body);
}

void TestDesktopNotifier::replacesItsFamily()
{
    QCOMPARE(ServerName(), QStringLiteral("fake"));
    Configure();
    DesktopNotifier notifier;
    // All at once, as one poll raises them: each of a family replaces the one
    // before it, in order; another family and a bare item replace nothing.
    NotifyItem bare;
    bare.text = QStringLiteral("no family");
    notifier.Notify(Alert(AlertFamily::Batsman, QStringLiteral("Kestrel Vane Out ")), kScore);
    notifier.Notify(Alert(AlertFamily::Batsman, QStringLiteral("Orrin Tull Out")), kScore);
    notifier.Notify(Alert(AlertFamily::Bowler, QStringLiteral("current bowler Ashdown Pell")),
                    kScore);
    notifier.Notify(bare, kScore);
    notifier.Notify(bare, kScore);
    notifier.Notify(Alert(AlertFamily::Batsman, QStringLiteral("Current Players   Pim , Quill")),
                    kScore);
    QList<NotifyCall> calls = CallsOnce(6);
    QCOMPARE(calls.size(), 6);

    // The calls are sorted by summary and not by position: a later alert of a family needs the id
    // of the one before it, so an alert of another family may overtake it. Within a family the
    // order must still hold.
    QList<NotifyCall> batsman;
    // A value that the test does not expect, so that a missing bowler call fails the comparison
    // with 0.
    uint bowlerReplaces = 99;
    QList<uint> bareReplaces;
    QList<uint> bareIds;
    for (const NotifyCall& call : calls) {
        if (call.summary == QLatin1String("current bowler Ashdown Pell")) {
            bowlerReplaces = call.replaces;
        } else if (call.summary == QLatin1String("no family")) {
            bareReplaces << call.replaces;
            bareIds << call.id;
        } else {
            batsman << call;
        }
    }
    QCOMPARE(batsman.size(), 3);
    QCOMPARE(batsman.at(0).summary, QStringLiteral("Kestrel Vane Out "));
    QCOMPARE(batsman.at(1).summary, QStringLiteral("Orrin Tull Out"));
    QCOMPARE(batsman.at(2).summary, QStringLiteral("Current Players   Pim , Quill"));
    QCOMPARE(batsman.at(0).replaces, 0u);
    // Compared with the id that the fake really gave. If the first got 1 and the second 2, the
    // second must say that it replaces 1 and the third that it replaces 2, not 1 again.
    QCOMPARE(batsman.at(1).replaces, batsman.at(0).id);
    QCOMPARE(batsman.at(2).replaces, batsman.at(1).id);
    QCOMPARE(bowlerReplaces, 0u);
    QCOMPARE(bareReplaces, QList<uint>({0, 0}));
    // Different ids show that the two bare items stand as separate notifications, although their
    // texts are the same.
    QVERIFY(bareIds.at(0) != bareIds.at(1));
}

void TestDesktopNotifier::forgetsAClosedOne_data()
{
    QTest::addColumn<bool>("oursClosed");
    QTest::newRow("ours closed") << true;
    QTest::newRow("another closed") << false;
}

void TestDesktopNotifier::forgetsAClosedOne()
{
    QFETCH(bool, oursClosed);
    QCOMPARE(ServerName(), QStringLiteral("fake"));
    Configure();
    DesktopNotifier notifier;
    notifier.Notify(Alert(AlertFamily::Four, QStringLiteral("Orrin Tull ' FOUR ' ")), kScore);
    QList<NotifyCall> calls = CallsOnce(1);
    QCOMPARE(calls.size(), 1);
    const uint id = calls.first().id;
    // The fake says NotificationClosed before it answers.
    Control(QStringLiteral("Close"), {oursClosed ? id : id + 1000, 2u});
    // The signal came in during the blocking call but still waits for the event loop. Without this
    // line the next alert could be sent before the notifier heard of the closing.
    QCoreApplication::processEvents();
    notifier.Notify(Alert(AlertFamily::Four, QStringLiteral("Pim Quill ' FOUR ' ")), kScore);
    calls = CallsOnce(2);
    QCOMPARE(calls.size(), 2);
    // A closed notification can no longer be replaced, so the next alert starts anew with 0. A
    // closing that concerns some other id must leave the remembered one in place.
    QCOMPARE(calls.at(1).replaces, oursClosed ? 0u : id);
}

void TestDesktopNotifier::refusalFails_data()
{
    QTest::addColumn<QStringList>("refuse");
    QTest::newRow("refuses the alert") << QStringList{"Notify"};
    QTest::newRow("refuses everything") << QStringList{"GetCapabilities", "Notify"};
}

void TestDesktopNotifier::refusalFails()
{
    QFETCH(QStringList, refuse);
    QCOMPARE(ServerName(), QStringLiteral("fake"));
    Configure({QStringLiteral("actions")}, refuse);
    DesktopNotifier notifier;
    QSignalSpy failed(&notifier, &DesktopNotifier::failed);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    // Already in sorted order, as Texts returns them, so the lists can be compared directly.
    const QStringList texts{QStringLiteral("Kestrel Vane Out "), QStringLiteral("Orrin Tull Out"),
                            QStringLiteral("Pim Quill ' SIXER' ")};
    notifier.Notify(Alert(AlertFamily::Batsman, texts.at(0)), kScore);
    // Same family as the alert before it, which is refused and so gives no id to replace. This one
    // must still be sent and reported, not wait for good.
    notifier.Notify(Alert(AlertFamily::Batsman, texts.at(1)), kScore);
    notifier.Notify(Alert(AlertFamily::Six, texts.at(2)), kScore);
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 3, kWaitMs);
    QCOMPARE(failed.size(), 3);
    QCOMPARE(Texts(failed), texts);
    // Each once: nothing more comes after a round trip.
    QCOMPARE(Calls().size(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 3);
    QCOMPARE(activated.size(), 0);
}

void TestDesktopNotifier::defaultActionActivates_data()
{
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("activations");
    QTest::newRow("ours, default") << true << "default" << 1;
    QTest::newRow("ours, another action") << true << "close" << 0;
    QTest::newRow("another's, default") << false << "default" << 0;
}

void TestDesktopNotifier::defaultActionActivates()
{
    QFETCH(bool, ours);
    QFETCH(QString, action);
    QFETCH(int, activations);
    QCOMPARE(ServerName(), QStringLiteral("fake"));
    Configure();
    DesktopNotifier notifier;
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    notifier.Notify(Alert(AlertFamily::Result, QStringLiteral("Riverside won by 4 wickets")),
                    kScore);
    QList<NotifyCall> calls = CallsOnce(1);
    QCOMPARE(calls.size(), 1);
    const uint id = calls.first().id;
    // In the rows that expect no activation there is nothing to wait for, so a second, valid
    // action follows. Once that one is seen, the first has been handled as well.
    Control(QStringLiteral("Invoke"), {ours ? id : id + 1000, action});
    // Then one that activates, which comes after it.
    Control(QStringLiteral("Invoke"), {id, QStringLiteral("default")});
    QTRY_VERIFY_WITH_TIMEOUT(activated.size() > 0, kWaitMs);
    QCoreApplication::processEvents();
    // The extra one is the closing valid action: "close" gives 0 + 1 = 1 and our own default
    // action gives 1 + 1 = 2.
    QCOMPARE(activated.size(), activations + 1);
}

void TestDesktopNotifier::replyAfterItIsGone_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("the alert's reply") << "Notify";
    QTest::newRow("the capabilities' reply") << "GetCapabilities";
}

void TestDesktopNotifier::replyAfterItIsGone()
{
    QFETCH(QString, held);
    QCOMPARE(ServerName(), QStringLiteral("fake"));
    Configure({QStringLiteral("actions")}, {}, {held});
    auto notifier = std::make_unique<DesktopNotifier>();
    notifier->Notify(Alert(AlertFamily::Six, QStringLiteral("Pim Quill ' SIXER' ")), kScore);
    // Goes on only when the fake is really holding a call; destroying the notifier earlier would
    // not leave a reply outstanding. In the capabilities row the held call is the question, and
    // the alert is still waiting inside the notifier.
    QTRY_COMPARE_WITH_TIMEOUT(
        CallServer(kControl, QStringLiteral("Held")).arguments().value(0).toInt(), 1, kWaitMs);
    notifier.reset();
    // The answers come to nobody; a round trip later they have been read.
    Control(QStringLiteral("Release"));
    // Nothing is held any more, and the blocking call gives the late reply time to arrive. The
    // events processed next would deliver it to the destroyed notifier if it were still connected,
    // so getting to the end is what this test checks.
    QCOMPARE(CallServer(kControl, QStringLiteral("Held")).arguments().value(0).toInt(), 0);
    QCoreApplication::processEvents();
}

void TestDesktopNotifier::dunstShowsIt_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("score");

    // Seven alerts, one a family and one whose feed text looks like markup.
    const QString bowler = FeedText(QStringLiteral("Ashdown Pell"));
    const QString batsman = FeedText(QStringLiteral("Kestrel Vane"));
    QTest::newRow("bowler") << int(AlertFamily::Bowler)
                            << QStringLiteral("current bowler ") + bowler << kScore;
    QTest::newRow("batsman") << int(AlertFamily::Batsman) << batsman + QStringLiteral(" Out ")
                             << kScore;
    QTest::newRow("four") << int(AlertFamily::Four) << batsman + QStringLiteral(" ' FOUR ' ")
                          << kScore;
    QTest::newRow("six") << int(AlertFamily::Six) << batsman + QStringLiteral(" ' SIXER' ")
                         << kScore;
    QTest::newRow("match") << int(AlertFamily::Match)
                           << QStringLiteral("1st Innings  , Toss won by : Riverside , Batting : "
                                             "Riverside")
                           << kScore;
    QTest::newRow("result") << int(AlertFamily::Result)
                            << QStringLiteral("Riverside won by 4 wickets  Match over") << kScore;
    // Puts markup characters in the score as well, so both the text and the body have to come
    // through dunst unharmed.
    QTest::newRow("markup in the feed")
        << int(AlertFamily::Batsman)
        << QStringLiteral("Current Players   ") + batsman + QStringLiteral(" , ") + bowler
        << kMarkupScore;
}

void TestDesktopNotifier::dunstShowsIt()
{
    QFETCH(int, family);
    QFETCH(QString, text);
    QFETCH(QString, score);
    QCOMPARE(ServerName(), QStringLiteral("dunst"));

    const NotifyItem item = Alert(AlertFamily(family), text);
    DesktopNotifier notifier;
    QSignalSpy failed(&notifier, &DesktopNotifier::failed);
    notifier.Notify(item, score);
    std::optional<QVariantMap> entry;
    // The assignment inside the condition keeps the entry from the successful try. Each try also
    // closes what dunst shows, so the result alert, which does not expire, reaches the history
    // too.
    QTRY_VERIFY_WITH_TIMEOUT((entry = DunstEntry(text)).has_value(), kWaitMs);
    // What it shows, whether it reads markup or not: the text and the score.
    const QString shown = MarkupText(entry->value(QStringLiteral("message")).toString());
    // The alert texts may end in spaces; trimming keeps the check from depending on whether dunst
    // preserves them.
    QVERIFY2(shown.contains(text.trimmed()), qPrintable(shown));
    QVERIFY2(shown.contains(score), qPrintable(shown));
    // In microseconds; 0: until dismissed.
    QCOMPARE(entry->value(QStringLiteral("timeout")).toLongLong(),
             item.seconds <= 0 ? 0 : qint64(item.seconds) * 1000000);
    QCOMPARE(failed.size(), 0);
}

void TestDesktopNotifier::dunstKeepsOnePerFamily()
{
    QCOMPARE(ServerName(), QStringLiteral("dunst"));
    DesktopNotifier notifier;
    const QString first = QStringLiteral("Pim Quill ' FOUR ' ");
    const QString second = QStringLiteral("Orrin Tull ' FOUR ' ");
    // Until dismissed, so that no time decides what dunst still shows.
    NotifyItem item = Alert(AlertFamily::Four, first);
    item.seconds = 0;
    notifier.Notify(item, kScore);
    // Waiting notifications count too, since dunst may queue an alert before it displays it.
    QTRY_COMPARE_WITH_TIMEOUT(DunstCount("displayedLength") + DunstCount("waitingLength"), 1u,
                              kWaitMs);
    // dunst shows the first, so its answer came in before the count did:
    // once that answer is read, the second alert goes out, and dunst reads
    // it before anything this test asks after.
    QCoreApplication::processEvents();
    item.text = second;
    notifier.Notify(item, kScore);
    std::optional<QVariantMap> entry;
    QTRY_VERIFY_WITH_TIMEOUT((entry = DunstEntry(second)).has_value(), kWaitMs);
    // Finding the second alert closed everything on show. Had the first still been a notification
    // of its own, it would be in the history by now, so its absence shows that it was replaced.
    QVERIFY(!DunstEntry(first));
}

void TestDesktopNotifier::xfceShowsIt()
{
    QCOMPARE(ServerName(), QStringLiteral("Xfce Notify Daemon"));
    ClosedWatcher watcher;
    DesktopNotifier notifier;
    QSignalSpy failed(&notifier, &DesktopNotifier::failed);
    NotifyItem item = Alert(AlertFamily::Six, QStringLiteral("Kestrel Vane ' SIXER' "));
    // Shortens the template's time, so that the daemon closes the alert by itself soon after
    // showing it.
    item.seconds = 1;
    notifier.Notify(item, kMarkupScore);
    // Shown, then gone when its time is up (reason 1: expired).
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.reasons.isEmpty(), kWaitMs);
    // The whole list is compared, so a second closing or another reason fails as well.
    QCOMPARE(watcher.reasons, QList<uint>{1});
    QCOMPARE(failed.size(), 0);
}

void TestDesktopNotifier::failsWithoutAServer()
{
    DesktopNotifier notifier;
    QSignalSpy failed(&notifier, &DesktopNotifier::failed);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    const QStringList texts{QStringLiteral("Kestrel Vane Out "), QStringLiteral("Orrin Tull Out"),
                            QStringLiteral("current bowler Ashdown Pell")};
    notifier.Notify(Alert(AlertFamily::Batsman, texts.at(0)), kScore);
    // Never at once: the caller is not called back from within Notify.
    QCOMPARE(failed.size(), 0);
    notifier.Notify(Alert(AlertFamily::Batsman, texts.at(1)), kScore);
    notifier.Notify(Alert(AlertFamily::Bowler, texts.at(2)), kScore);
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 3, kWaitMs);
    QCOMPARE(failed.size(), 3);
    QStringList sorted = texts;
    // Texts sorts what it collects, so the expected list is sorted by the same rule, in which
    // capital letters come before small ones.
    sorted.sort();
    QCOMPARE(Texts(failed), sorted);
    QCOMPARE(activated.size(), 0);
}

// Qt Test takes the names of the functions to run from the command line, so one program can serve
// each of the server setups. The generated file included below is needed because both classes with
// Q_OBJECT are defined in this source file.
QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
