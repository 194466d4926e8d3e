// Closing the main window while applied settings still wait for their write: they are sent
// before the window goes, and an instrument that can not receive them is named in the question.

#include "mainwindow.h"
#include "mainwindowrig.h"
#include "tavblocks.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsimulator.h"

#include <QtTest>

// The window's own objects, for the tests.
class mainWindowProbe
{
public:
    explicit mainWindowProbe(MainWindow &window) : w(window) {}
    tavList *list() const { return w.devList; }
    TAVSerialPort *port() const { return w.port; }

private:
    // The window is held by reference, so a probe must not outlive the window it was made for.
    MainWindow &w;
};

namespace {

constexpr int kTransferMs = 20000;

// The image as an identity reply leaves it.
void identify(optionsTAV8 *o, uint type, ushort number)
{
    // The fields are filled before the signal goes out, so a slot called directly by the emit
    // already sees the new type and number.
    o->identified = true;
    o->devType = type;
    o->devNumber = number;
    emit o->onIdentChange();
}

} // namespace

class tst_mainwindow_exitwrites : public QObject
{
    Q_OBJECT
private slots:
    void undeliveredChangeIsNamed_data();
    void undeliveredChangeIsNamed();
    void waitingChangeIsSentBeforeExit();

private:
    testPorts ports;
};

void tst_mainwindow_exitwrites::undeliveredChangeIsNamed_data()
{
    // The value goes unchanged into the property map, and the column type has to match the type
    // streamed into the rows exactly, hence QVariant on both sides.
    QTest::addColumn<QVariant>("exitQuery");
    QTest::newRow("no exit question") << QVariant(false);
    QTest::newRow("exit question") << QVariant(true);
}

// With a write pending the question comes in both rows, even where exit_query is false. No keeps
// the window open with the change still waiting, so the second close asks again and Yes lets it
// go.
void tst_mainwindow_exitwrites::undeliveredChangeIsNamed()
{
    QFETCH(QVariant, exitQuery);
    appHome home;
    QVERIFY(home.setProperties(
        {{QStringLiteral("autoconnect"), false}, {QStringLiteral("exit_query"), exitQuery}}));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    mainWindowProbe p(w);

    // A disconnected instrument with a change applied: it can not receive it now.
    tavList::_tav *t = p.list()->newTav(-1, true);
    identify(t->options, 33, 1234);
    t->options->triggerDevChange();
    QVERIFY(p.list()->hasPendingWrites(t->tavIndex));

    {
        // The inner scope ends this answer before the Yes answer below is created, so the two
        // never exist together.
        boxAnswer no{QMessageBox::No};
        QVERIFY(!w.close());
        QVERIFY(no.answered);
        QCOMPARE(no.title, QStringLiteral("Выход из программы"));
        QCOMPARE(no.text, QStringLiteral("Настройки не записаны в приборы: ТАВ 8.К6 № 1234.\n"
                                         "Вы уверены что хотите выйти из программы?"));
        QVERIFY(w.isVisible());
    }
    boxAnswer yes{QMessageBox::Yes};
    QVERIFY(w.close());
    QVERIFY(yes.answered);
}

void tst_mainwindow_exitwrites::waitingChangeIsSentBeforeExit()
{
    tavSimulator sim;
    QVERIFY(sim.start({QStringLiteral("--type"), QStringLiteral("33"), QStringLiteral("--serial"),
                       QStringLiteral("1234")}));
    // The port list is set before the window is built, so the window finds the simulator's port
    // from the start.
    ports.set({sim.portName()});
    appHome home;
    QVERIFY(home.setProperties(
        {{QStringLiteral("autoconnect"), false}, {QStringLiteral("exit_query"), false}}));
    auto w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    mainWindowProbe p(*w);

    const int dev = p.port()->addDev(sim.portName());
    QVERIFY(dev >= 0);
    emit p.port()->onSetDelayTime(dev, 2000, 0, 300);
    tavList::_tav *t = p.list()->newTav(dev, true);
    identify(t->options, 33, 1234);
    QVERIFY(t->options->setDevMeasTime(7));
    t->options->triggerDevChange();
    // The timer must still be running here; otherwise the write could have gone out by itself and
    // the close would prove nothing.
    QVERIFY(t->writeTimer->isActive());

    // Expects no question at all: if one came, No would refuse the close and set answered, and the
    // checks below would fail.
    boxAnswer none{QMessageBox::No};
    QVERIFY(w->close());
    QVERIFY(!none.answered);
    // The measuring time sits in the upper four bits of the first byte: 0x70 >> 4 gives 7. The
    // cast keeps a byte with its top bit set from being shifted as a negative number.
    QCOMPARE(uchar(sim.memory(tav::kReadDevice).at(0)) >> 4, 7);
    w.reset();
}

QTEST_MAIN(tst_mainwindow_exitwrites)
#include "tst_mainwindow_exitwrites.moc"
