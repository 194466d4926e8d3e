/*
 * Checks the values the two serial request items start with, how mode flags combine, and that the
 * fields survive a trip to a slot in another thread. Registration runs in initTestCase, which Qt
 * Test calls before the test slots. The thread test emits both items through Relay, then compares
 * what the receiving lambdas stored.
 */
#include "serialrequesttypes.h"
#include "tavserialportdataitem.h"
#include "tavserialportqueryitem.h"
#include "testcommon.h"

#include <QObject>
#include <QTest>
#include <QThread>

// Carries both request kinds through a queued connection to another thread and back.
class Relay : public QObject
{
    Q_OBJECT
signals:
    void query(tavSerialPortQueryItem item);
    void data(tavSerialPortDataItem item);
};

class tst_SerialRequestTypes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerSerialRequestTypes(); }

    void defaults()
    {
        tavSerialPortQueryItem q;
        QCOMPARE(q.address, uchar(0xFF));
        QCOMPARE(q.size, ushort(0));
        QCOMPARE(int(q.qMode), 0);
        QVERIFY(!q.showPr && !q.rec && !q.word);

        tavSerialPortDataItem d;
        QCOMPARE(d.address, uchar(0xFF));
        QVERIFY(d.buf.isEmpty());
        QCOMPARE(int(d.qMode), 0);
        QVERIFY(!d.showPr && !d.word);
    }

    void combinedMode()
    {
        const int mode = tavQueryNoRetry | tavQueryEmptyReply;
        QCOMPARE(mode, 9);
        QVERIFY(tavQueryHas(mode, tavQueryNoRetry));
        QVERIFY(tavQueryHas(mode, tavQueryEmptyReply));
        QVERIFY(!tavQueryHas(mode, tavQueryQuickRetry));
    }

    void queuedCopyKeepsEveryField()
    {
        QThread thread;
        Relay sender;
        QObject receiver;
        receiver.moveToThread(&thread);
        thread.start();

        // Both start at the defaults. The query sent differs from them in each field (address 3
        // against 255, size 7944 against 0, mode 9 against 0, flags true), so a field left behind
        // fails the test.
        tavSerialPortQueryItem gotQ;
        tavSerialPortDataItem gotD;
        // Blocking makes emit return only after the lambda has run, so gotQ needs no lock. The
        // receiver must live in the other thread, or the call would deadlock.
        connect(
            &sender, &Relay::query, &receiver, [&](tavSerialPortQueryItem i) { gotQ = i; },
            Qt::BlockingQueuedConnection);
        connect(
            &sender, &Relay::data, &receiver, [&](tavSerialPortDataItem i) { gotD = i; },
            Qt::BlockingQueuedConnection);

        tavSerialPortQueryItem q;
        q.address = 3;
        q.size = 7944;
        q.showPr = true;
        q.qMode = tavQueryMode(9);
        q.rec = true;
        q.word = true;
        emit sender.query(q);

        tavSerialPortDataItem d;
        d.address = 52;
        d.buf = testcommon::fromHex("11 13 0D 00 FF");
        d.qMode = tavQueryQuickRetry;
        d.showPr = true;
        d.word = true;
        emit sender.data(d);

        // Stop the thread before checking: a failed QCOMPARE returns at once, and destroying a
        // QThread that is still running aborts the program.
        thread.quit();
        thread.wait();

        QCOMPARE(gotQ.address, uchar(3));
        QCOMPARE(gotQ.size, ushort(7944));
        QVERIFY(gotQ.showPr && gotQ.rec && gotQ.word);
        QCOMPARE(int(gotQ.qMode), 9);
        QCOMPARE(gotD.address, uchar(52));
        QCOMPARE(gotD.buf, testcommon::fromHex("11 13 0D 00 FF"));
        QCOMPARE(int(gotD.qMode), int(tavQueryQuickRetry));
        QVERIFY(gotD.showPr && gotD.word);
    }
};

QTEST_GUILESS_MAIN(tst_SerialRequestTypes)
#include "tst_serialrequesttypes.moc"
