// SPDX-License-Identifier: MIT
#pragma once

#include "fetchedpage.h"

#include <functional>

// One download of a feed page, as the monitor calls it on its thread: the
// page as the server sent it, or why there is none. Every page source, the
// HTTP fetcher and the scripts of tests and benchmarks, is one of these.
using PageFetch = std::function<FetchResult()>;
