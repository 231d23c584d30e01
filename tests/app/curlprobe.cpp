// SPDX-License-Identifier: MIT
// The program's three ways of meeting libcurl, with a loader built for the
// tests (feed/curlondemand.cpp compiled again with a file to load named by
// STUMPWATCH_TEST_CURL_FILE): the command line's --feed, the check of a
// stored or typed address, and a poll, whose failure is the caption. Prints
// one line for each; what the loader says goes to standard error.
#include "commandline.h"
#include "feedurl.h"
#include "scorefetch.h"

#include <QCoreApplication>
#include <iostream>
#include <sstream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A port nothing listens on: the fetch fails at once when libcurl works.
    const QByteArray url = "http://127.0.0.1:9/cricketcard/aspfiles/coke.asp";

    QByteArray feed = "--feed";
    QByteArray value = url;
    char* args[] = {argv[0], feed.data(), value.data(), nullptr};
    int count = 3;
    std::ostringstream out;
    std::ostringstream err;
    CommandLine line;
    const std::optional<int> status = ReadCommandLine(count, args, QString(), out, err, line);
    std::cout << "command line: " << (status ? std::to_string(*status) : "goes on") << " "
              << err.str() << (err.str().empty() ? "\n" : "");

    QString why;
    std::cout << "address: " << (CheckFollowAddress(url, why) ? "ok" : why.toStdString()) << "\n";

    FetchOptions options;
    options.url = url;
    options.connectTimeout = std::chrono::seconds(30);
    const FetchResult result = FetchScorePage(options);
    std::cout << "poll: " << (result.ok() ? "a page" : result.error().toStdString()) << "\n";
    return 0;
}
