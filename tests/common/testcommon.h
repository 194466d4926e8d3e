#ifndef TESTCOMMON_H
#define TESTCOMMON_H

#include <QByteArray>
#include <QSignalSpy>
#include <QString>

namespace testcommon {

// Waits until the spy has recorded at least `count` signals or the time runs out.
bool waitForSignal(QSignalSpy &spy, int count = 1, int timeoutMs = 5000);

// |a - b| <= tol
bool fuzzyEqual(double a, double b, double tol);

// Hex dump "0F AA 50 09" of a byte array, for readable failure messages.
QString hex(const QByteArray &bytes);

// Bytes from a hex text such as "0F AA 50 09" (spaces optional).
QByteArray fromHex(const char *text);

} // namespace testcommon

#endif // TESTCOMMON_H
