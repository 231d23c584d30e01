// SPDX-License-Identifier: MIT
// A stand-in for CricketData.org on 127.0.0.1, for the desktop tests, the
// README's pictures and trying the live road without a key: plays a
// limited-overs Cricsheet file as the provider's answers, one more every
// --ball-secs seconds, beside a second invented match that stands still.
// Prints its base address (for STUMPWATCH_CRICKETDATA_URL) on the first
// line; the key it takes is FakeProvider::kKey.
#include "cricsheetreader.h"
#include "fakeprovider.h"
#include "providerplay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <iostream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A fake CricketData.org on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption ballSecs(QStringLiteral("ball-secs"),
                                      QStringLiteral("Seconds per answer (default 2)."),
                                      QStringLiteral("secs"), QStringLiteral("2"));
    parser.addOption(ballSecs);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A Cricsheet JSON file."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    CricsheetMatch match;
    std::string error;
    if (!CricsheetReader::ReadFile(parser.positionalArguments().first().toStdString(), match,
                                   error)) {
        std::cerr << "fake-cricketdata: " << error << std::endl;
        return 2;
    }
    const ProviderPlay play(match);
    const std::vector<QJsonObject>& answers = play.Answers();

    FakeProvider provider;
    provider.SetHits(12, 2000);
    const QJsonObject other{
        {"id", "7a9e3c51-test"},
        {"name", "Northgate vs Eastwick, 2nd Test"},
        {"matchType", "test"},
        {"status", "Stumps - Day 2: Eastwick trail by 112 runs"},
        {"venue", "Harbour Park"},
        {"teams", QJsonArray{"Northgate", "Eastwick"}},
        {"score", QJsonArray{fakecd::Total("Northgate Inning 1", 386, 10, "121.4"),
                             fakecd::Total("Eastwick Inning 1", 274, 6, "88")}},
        {"matchStarted", true},
        {"matchEnded", false}};
    size_t at = 0;
    const auto show = [&] {
        provider.SetMatch(answers[at]);
        QJsonObject summary = answers[at];
        summary.remove("scorecard");
        provider.SetList(QJsonArray{summary, other});
    };
    show();
    std::cout << provider.BaseUrl().toStdString() << std::endl;

    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (at + 1 < answers.size()) {
            ++at;
            show();
        }
    });
    step.start(int(parser.value(ballSecs).toDouble() * 1000));
    return app.exec();
}
