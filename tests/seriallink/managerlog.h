/*
 * Turns the signals of one serial link manager into lines of plain text that a test can compare,
 * search or wait for. The constructor ties the signals to small lambdas, and these format the
 * arguments and append to one shared list that the search methods read. Replies handed over by
 * pointer also leave their bytes in a second list. There is no lock, so the log must live in the
 * thread where the manager emits.
 */
#ifndef MANAGERLOG_H
#define MANAGERLOG_H

#include "tavserialport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTest>

// Records every signal of a serial link manager as one line of text, in the order emitted.
// Readings and raw text are counted apart ("meas <dev>"), so that a log stays short.
class managerLog : public QObject
{
    Q_OBJECT

public:
    // Create the log before the action under test: signals emitted earlier are lost. The port
    // isn't kept, and with this as context the connections end when either object is destroyed.
    explicit managerLog(TAVSerialPort *port)
    {
        connect(port, &TAVSerialPort::readyDevMeas, this,
                [this](int dev, double, uchar, char) { add(QStringLiteral("meas %1").arg(dev)); });
        // The signal name is overloaded, so qOverload must pick the form. The address comes before
        // the size: 72 bytes from address 3 of device 0 give "reply 0 3 72".
        connect(port, qOverload<int, QByteArray *, uchar>(&TAVSerialPort::readyDevReply), this,
                [this](int dev, QByteArray *buf, uchar a) {
                    // Copied at once, because the pointer is valid only while the signal runs.
                    // Storing the bytes before the line means that whoever finds the line finds
                    // the bytes too.
                    replies << *buf;
                    add(QStringLiteral("reply %1 %2 %3").arg(dev).arg(a).arg(buf->size()));
                });
        // Only the size is noted here, so replies grows by one entry per pointer reply and stays
        // in step with the "reply " lines.
        connect(port, qOverload<int, QByteArray, uchar>(&TAVSerialPort::readyDevReply), this,
                [this](int dev, QByteArray buf, uchar a) {
                    add(QStringLiteral("replyCopy %1 %2 %3").arg(dev).arg(a).arg(buf.size()));
                });
        connect(port, &TAVSerialPort::resultDevQuery, this, [this](int dev, bool ok) {
            add(QStringLiteral("resultQuery %1 %2").arg(dev).arg(int(ok)));
        });
        connect(port, &TAVSerialPort::allDevQueryComplite, this,
                [this]() { add(QStringLiteral("allQuery")); });
        connect(port, &TAVSerialPort::resultDevData, this, [this](int dev, bool ok) {
            add(QStringLiteral("resultData %1 %2").arg(dev).arg(int(ok)));
        });
        connect(port, &TAVSerialPort::allDevDataSend, this,
                [this]() { add(QStringLiteral("allData")); });
        // Step 4 of 72 for address 3 on device 0 reads "progress 0 4 72 3". The overall form below
        // starts with "total", so a prefix can tell the two apart.
        connect(port, qOverload<int, int, int, uchar>(&TAVSerialPort::setProgress), this,
                [this](int dev, int p, int max, uchar a) {
                    add(QStringLiteral("progress %1 %2 %3 %4").arg(dev).arg(p).arg(max).arg(a));
                });
        connect(port, qOverload<int, int>(&TAVSerialPort::setProgress), this,
                [this](int p, int max) { add(QStringLiteral("total %1 %2").arg(p).arg(max)); });
        connect(
            port, qOverload<int, bool>(&TAVSerialPort::blockStatusEvent), this,
            [this](int dev, bool b) { add(QStringLiteral("block %1 %2").arg(dev).arg(int(b))); });
        // The digit in error3, error2 and error1 is the number of arguments, which keeps the three
        // forms of one error distinguishable.
        connect(port, qOverload<int, ushort, QString>(&TAVSerialPort::onDevError), this,
                [this](int dev, ushort code, QString msg) {
                    // The message goes in last, so a percent sign in it can't be taken for a
                    // placeholder by a later arg().
                    add(QStringLiteral("error3 %1 %2 %3").arg(dev).arg(code).arg(msg));
                });
        connect(port, qOverload<int, ushort>(&TAVSerialPort::onDevError), this,
                [this](int dev, ushort code) {
                    add(QStringLiteral("error2 %1 %2").arg(dev).arg(code));
                });
        connect(port, qOverload<int>(&TAVSerialPort::onDevError), this,
                [this](int dev) { add(QStringLiteral("error1 %1").arg(dev)); });
        // Of the request only the address is logged, so requests that differ just in size or mode
        // give equal lines.
        connect(port, &TAVSerialPort::onDevQueryError, this,
                [this](int dev, ushort code, tavSerialPortQueryItem q) {
                    add(QStringLiteral("queryError %1 %2 %3").arg(dev).arg(code).arg(q.address));
                });
        connect(port, &TAVSerialPort::onDevDataError, this,
                [this](int dev, ushort code, tavSerialPortDataItem d) {
                    add(QStringLiteral("dataError %1 %2 %3").arg(dev).arg(code).arg(d.address));
                });
        connect(port, &TAVSerialPort::doneSend, this,
                [this](int dev) { add(QStringLiteral("doneSend %1").arg(dev)); });
        connect(port, &TAVSerialPort::doneSendDevData, this,
                [this](int dev, tavSerialPortDataItem d) {
                    add(QStringLiteral("doneData %1 %2").arg(dev).arg(d.address));
                });
        connect(port, &TAVSerialPort::onMeasTimeOut, this, [this](int dev, bool ok) {
            add(QStringLiteral("measTimeout %1 %2").arg(dev).arg(int(ok)));
        });
        connect(port, &TAVSerialPort::readyDevQuery, this,
                [this](int dev, tavSerialPortQueryItem q) {
                    add(QStringLiteral("handQuery %1 %2").arg(dev).arg(q.address));
                });
        connect(port, &TAVSerialPort::readyDevData, this, [this](int dev, tavSerialPortDataItem d) {
            add(QStringLiteral("handData %1 %2").arg(dev).arg(d.address));
        });
    }

    // The lines that start with one of the prefixes, in order.
    QStringList only(const QStringList &prefixes) const
    {
        // Matching is by plain prefix: "reply" also takes the "replyCopy" lines, while "reply "
        // with the space doesn't.
        QStringList kept;
        for (const QString &l : lines) {
            for (const QString &p : prefixes) {
                if (l.startsWith(p)) {
                    kept << l;
                    // Keeps a line that fits several prefixes from being listed twice.
                    break;
                }
            }
        }
        return kept;
    }

    // Compares whole lines and gives -1 if there is none. To check an order, pass the index after
    // the previous match as from.
    int indexOf(const QString &line, int from = 0) const { return lines.indexOf(line, from); }

    // Waits until the line has been recorded at index from or later.
    bool waitFor(const QString &line, int timeoutMs = 20000, int from = 0) const
    {
        QElapsedTimer clock;
        clock.start();
        // The list is checked before the clock, so a line already there succeeds even with a
        // timeout of 0. To wait for a repeat, pass the size of lines taken before the action.
        while (lines.indexOf(line, from) < 0) {
            if (clock.elapsed() > timeoutMs)
                return false;
            // Runs the event loop, which lets queued signals arrive and add lines during the wait.
            QTest::qWait(10);
        }
        return true;
    }

    // Repeated lines are kept, and positions serve as the from values above.
    QStringList lines;
    QList<QByteArray> replies;

private:
    void add(const QString &line) { lines << line; }
};

#endif // MANAGERLOG_H
