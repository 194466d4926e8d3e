// The port library's busy test is only declared while its deprecated interface is enabled; it
// is the one place that needs it.
#undef QT_DISABLE_DEPRECATED_BEFORE
#define QT_DISABLE_DEPRECATED_BEFORE 0x050500

#include "tavserialportcatalogue.h"

#include <QSerialPortInfo>

namespace {

// Not owned: install() stores the bare pointer, and null means the operating system's list is in
// use.
const tavSerialPortCatalogue *installed = nullptr;

} // namespace

bool tavSerialPortCatalogue::find(const QString &portName, portInfo *info) const
{
    // Without this an empty name would match an entry whose name or location is empty.
    if (portName.isEmpty())
        return false;
    // The list is asked for anew at each lookup. The first match wins, and info is left untouched
    // when nothing matches.
    const QList<portInfo> ports = availablePorts();
    for (const portInfo &p : ports) {
        if (p.portName == portName || p.systemLocation == portName) {
            if (info)
                *info = p;
            return true;
        }
    }
    return false;
}

const tavSerialPortCatalogue &tavSerialPortCatalogue::current()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const tavSystemSerialPorts systemPorts;
    return installed ? *installed : systemPorts;
}

const tavSerialPortCatalogue *
tavSerialPortCatalogue::install(const tavSerialPortCatalogue *catalogue)
{
    const tavSerialPortCatalogue *previous = installed;
    installed = catalogue;
    return previous;
}

QList<tavSerialPortCatalogue::portInfo> tavSystemSerialPorts::availablePorts() const
{
    QList<portInfo> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &i : infos) {
        portInfo p;
        p.portName = i.portName();
        p.systemLocation = i.systemLocation();
        p.description = i.description();
        p.isNull = i.isNull();
        p.busy = i.isBusy();
        ports << p;
    }
    return ports;
}
