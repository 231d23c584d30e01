// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A sample card of tests/fixtures, whole; a missing one ends the test
// program, which cannot mean anything without it.
inline QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(STUMPWATCH_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}
