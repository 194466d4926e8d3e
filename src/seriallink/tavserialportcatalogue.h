#ifndef TAVSERIALPORTCATALOGUE_H
#define TAVSERIALPORTCATALOGUE_H

#include <QList>
#include <QString>

// The serial ports of the operating system, with their busy state. Everything in the system
// that lists ports or checks that a port exists asks the current catalogue; the default one is
// the operating system's, and a test installs its own list in its place.
class tavSerialPortCatalogue
{
public:
    struct portInfo
    {
        QString portName;       // the name to open the port with
        QString systemLocation; // the full path of the device
        QString description;
        bool isNull = false; // an entry that names no usable port
        bool busy = false;   // opened by some other program
    };

    virtual ~tavSerialPortCatalogue() = default;

    virtual QList<portInfo> availablePorts() const = 0;
    // The port known by this name or system location; false when the catalogue has none.
    virtual bool find(const QString &portName, portInfo *info = nullptr) const;

    // The installed catalogue, or the operating system's when none is installed.
    static const tavSerialPortCatalogue &current();
    // Puts a catalogue in place (nullptr: back to the operating system's) and returns the one
    // it replaces. The caller keeps ownership and keeps it alive while it is installed. GUI
    // thread only.
    static const tavSerialPortCatalogue *install(const tavSerialPortCatalogue *catalogue);
};

// The operating system's serial ports, from the serial port library.
class tavSystemSerialPorts : public tavSerialPortCatalogue
{
public:
    QList<portInfo> availablePorts() const override;
};

#endif // TAVSERIALPORTCATALOGUE_H
