// SPDX-License-Identifier: MIT
#include "sessionbus.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QtGlobal>

namespace {

// A unix:path= address names a socket file, which is gone when its bus is
// (an address left behind in a terminal that outlived its session); any
// other address can only be told by trying it.
bool AddressMayWork(const QByteArray& address)
{
    for (const QByteArray& entry : address.split(';')) {
        if (entry.isEmpty())
            continue;
        if (!entry.startsWith("unix:path="))
            return true;
        const QByteArray path = entry.mid(int(qstrlen("unix:path="))).split(',').constFirst();
        if (QFileInfo::exists(QString::fromLocal8Bit(path)))
            return true;
    }
    return false;
}

} // namespace

bool SessionBusExpected()
{
    // Set but empty: no bus, on purpose.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return AddressMayWork(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}
