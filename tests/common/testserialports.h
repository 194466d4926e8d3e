#ifndef TESTSERIALPORTS_H
#define TESTSERIALPORTS_H

#include "tavserialportcatalogue.h"

class tavSimulator;

// A serial port catalogue that lists only the ports a test gives it (simulator
// pseudo-terminals), never the machine's own. It is installed for its lifetime and puts the
// previous catalogue back when it goes.
class testSerialPorts : public tavSerialPortCatalogue
{
public:
    testSerialPorts();
    ~testSerialPorts() override;
    testSerialPorts(const testSerialPorts &) = delete;
    testSerialPorts &operator=(const testSerialPorts &) = delete;

    void add(const QString &portName, bool busy = false);
    void add(const tavSimulator &sim, bool busy = false);
    // An entry that stands for no usable port (the null entries of the port library).
    void addNull(const QString &portName);
    void setBusy(const QString &portName, bool busy);
    void remove(const QString &portName);
    void clear();

    QList<portInfo> availablePorts() const override;

private:
    QList<portInfo> ports;
    const tavSerialPortCatalogue *previous;
};

#endif // TESTSERIALPORTS_H
