/*
 * Keeps a plain list of ports and installs itself as the catalogue when constructed, so
 * availablePorts() answers from that list. The destructor reinstates the catalogue that install()
 * returned, so nested instances must end in reverse order of creation.
 */
#include "testserialports.h"

#include "tavsimulator.h"

testSerialPorts::testSerialPorts() : previous(tavSerialPortCatalogue::install(this)) {}

testSerialPorts::~testSerialPorts()
{
    tavSerialPortCatalogue::install(previous);
}

void testSerialPorts::add(const QString &portName, bool busy)
{
    portInfo p;
    p.portName = portName;
    p.systemLocation = portName;
    p.description = QStringLiteral("instrument simulator");
    p.busy = busy;
    ports << p;
}

void testSerialPorts::add(const tavSimulator &sim, bool busy)
{
    add(sim.portName(), busy);
}

void testSerialPorts::addNull(const QString &portName)
{
    // add() appends, so last() is the entry just made.
    add(portName);
    ports.last().isNull = true;
}

void testSerialPorts::setBusy(const QString &portName, bool busy)
{
    for (portInfo &p : ports) {
        if (p.portName == portName)
            p.busy = busy;
    }
}

void testSerialPorts::remove(const QString &portName)
{
    // Runs backwards so that removeAt() does not shift entries still to be checked.
    for (int i = ports.size() - 1; i >= 0; --i) {
        if (ports.at(i).portName == portName)
            ports.removeAt(i);
    }
}

void testSerialPorts::clear()
{
    ports.clear();
}

QList<tavSerialPortCatalogue::portInfo> testSerialPorts::availablePorts() const
{
    return ports;
}
