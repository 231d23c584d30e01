// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// One download of a feed page, as the monitor calls it on its thread: fills
// `page` and `charset` (the charset that the response's Content-Type named,
// empty when none), or `error` with a one-line description, and returns
// false.
using PageFetch = std::function<bool(QByteArray& page, QString& error, QByteArray& charset)>;
