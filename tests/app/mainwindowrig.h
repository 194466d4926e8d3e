#ifndef MAINWINDOWRIG_H
#define MAINWINDOWRIG_H

#include "tavserialportcatalogue.h"
#include "tavsql.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

// A per-user data directory of its own for one window: XDG_DATA_HOME points into a fresh
// temporary directory while the object lives, so the window creates its database there.
class appHome
{
public:
    appHome() : previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    }
    ~appHome() { qputenv("XDG_DATA_HOME", previous); }
    appHome(const appHome &) = delete;
    appHome &operator=(const appHome &) = delete;

    bool isValid() const { return dir.isValid(); }
    QString dbPath() const { return tavSql::defaultFileName(); }

    // Creates the database from the template, as a first start would, and stores the properties.
    bool setProperties(const QMap<QString, QVariant> &properties) const
    {
        tavSql sql(dbPath(), nullptr);
        if (!sql.db.isOpen())
            return false;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            if (!sql.setAppProperty(it.key(), it.value()))
                return false;
        }
        return true;
    }

    QVariant property(const QString &key) const
    {
        tavSql sql(dbPath(), nullptr);
        return sql.getAppProperty(key);
    }

private:
    QTemporaryDir dir;
    QByteArray previous;
};

// The ports a window may reach: exactly the listed names (simulator pseudo-terminals), never the
// machine's own, while the object lives.
class testPorts : public tavSerialPortCatalogue
{
public:
    testPorts() : previous(install(this)) {}
    ~testPorts() override { install(previous); }
    testPorts(const testPorts &) = delete;
    testPorts &operator=(const testPorts &) = delete;

    void set(const QStringList &portNames) { names = portNames; }

    QList<portInfo> availablePorts() const override
    {
        QList<portInfo> ports;
        for (const QString &name : names) {
            portInfo p;
            p.portName = name;
            p.systemLocation = name;
            ports << p;
        }
        return ports;
    }

private:
    const tavSerialPortCatalogue *previous;
    QStringList names;
};

// Answers the next message box that opens with the given button and records its texts.
class boxAnswer : public QObject
{
public:
    explicit boxAnswer(QMessageBox::StandardButton button) : answer(button)
    {
        connect(&poll, &QTimer::timeout, this, &boxAnswer::look);
        poll.start(20);
    }

    bool answered = false;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        answered = true;
        if (QAbstractButton *b = box->button(answer))
            b->click();
        else
            box->reject();
    }

    QMessageBox::StandardButton answer;
    QTimer poll;
};

#endif // MAINWINDOWRIG_H
