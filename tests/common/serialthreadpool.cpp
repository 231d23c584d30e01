// SPDX-License-Identifier: MIT
// Linked into the tests of a ThreadSanitizer build only (see
// tests/CMakeLists.txt). Qt Gui's raster engine splits large fills into jobs
// for QThreadPool's threads and waits for them on a QSemaphore. Qt is not
// instrumented and its QMutex and QSemaphore wait on futexes, which
// ThreadSanitizer cannot see, so every job would look like a race between
// Qt's pooled threads. Our code never runs on them: running each job at once
// on the calling thread hides none of our races. Qt Gui calls this function
// through its PLT, so the definition here takes the place of Qt Core's.
#include <QThreadPool>
#include <functional>
#include <utility>

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    Q_UNUSED(priority);
    std::move(functionToRun)();
}
