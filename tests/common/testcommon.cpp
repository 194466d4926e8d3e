/*
 * Helpers shared by the tests: a wait that keeps one deadline over several signals, an absolute
 * tolerance comparison, and conversion between bytes and spaced hex text.
 */
#include "testcommon.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>

namespace testcommon {

bool waitForSignal(QSignalSpy &spy, int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Each wait ends at the next signal, so the loop asks again with only the time left.
    while (spy.count() < count && clock.elapsed() < timeoutMs)
        spy.wait(qMax(1, int(timeoutMs - clock.elapsed())));
    return spy.count() >= count;
}

bool fuzzyEqual(double a, double b, double tol)
{
    return std::fabs(a - b) <= tol;
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray fromHex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace testcommon
