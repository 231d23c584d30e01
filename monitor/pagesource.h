// SPDX-License-Identifier: MIT
#pragma once

#include "pagefetch.h"
#include "scorefetch.h"
#include "settingkeys.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// Where the monitor gets each feed page: the real fetcher in the program, a
// script in tests.
struct PageSource {
    // One download, called on the monitor thread.
    PageFetch fetch;
    // Called from another thread to end a download in flight at once and make
    // every later one fail. May be empty.
    std::function<void()> abort;
    // The shortest pause between two polls, whatever the interval setting
    // says. Only tests and benchmarks that drive many cycles lower it.
    std::chrono::milliseconds minimumDelay{std::chrono::seconds(Setting(SETTING_SECS).minimum)};
    // Called from another thread to end the download in flight, if any, at
    // once; later ones go ahead. May be empty.
    std::function<void()> cancel{};
};

class FeedAddress;

// The feed over HTTP. The source keeps its own stop request; whatever
// `options.stop` held is replaced by it. With `address`, each poll asks the
// address it holds at that moment instead of `options.url`.
PageSource FeedPageSource(FetchOptions options,
                          std::shared_ptr<const FeedAddress> address = nullptr);
