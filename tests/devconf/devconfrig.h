#ifndef DEVCONFRIG_H
#define DEVCONFRIG_H

#include "devconfui.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsql.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDataStream>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVector>
#include <QtTest>

#include <functional>
#include <memory>

namespace devconftest {

// Floats as the instrument keeps them, big-endian IEEE single precision, made by Qt's own
// stream rather than by the codec under test.
inline QByteArray bigEndian(const QVector<float> &values)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::BigEndian);
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (float v : values)
        s << v;
    return out;
}

template <typename T> T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// Runs an action on the next modal dialog of class T that opens (a message box, the file
// dialog), recording what the dialog showed.
template <typename T> class modalDriver : public QObject
{
public:
    // times: how many dialogs in a row to act on.
    explicit modalDriver(std::function<void(T *)> act, int times = 1)
        : action(std::move(act)), remaining(times)
    {
        connect(&poll, &QTimer::timeout, this, &modalDriver::look);
        poll.start(20);
    }

    bool seen = false;
    QString title;
    QString text;

private:
    void look()
    {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || dialog == last)
            return;
        if (--remaining <= 0)
            poll.stop();
        last = dialog;
        seen = true;
        ++count;
        title = dialog->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text = box->text();
        titles << title;
        action(dialog);
    }

public:
    int count = 0;
    QStringList titles;

private:
    std::function<void(T *)> action;
    int remaining;
    QPointer<T> last;
    QTimer poll;
};

// Answers the next message box with the given button.
inline std::function<void(QMessageBox *)> answer(QMessageBox::StandardButton button)
{
    return [button](QMessageBox *box) {
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    };
}

// The name the file dialog proposes, as its name field shows it.
inline QString proposedName(QFileDialog *dialog)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    return edit ? edit->text() : QString();
}

// Picks a file in the file dialog and accepts it.
inline std::function<void(QFileDialog *)> chooseFile(const QString &path, QString *proposed)
{
    return [path, proposed](QFileDialog *dialog) {
        if (proposed)
            *proposed = proposedName(dialog);
        // What the user types; selectFile leaves a focused name field as it is.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    };
}

inline std::function<void(QFileDialog *)> cancelFile(QString *proposed)
{
    return [proposed](QFileDialog *dialog) {
        if (proposed)
            *proposed = proposedName(dialog);
        dialog->reject();
    };
}

// The encoders hand out arrays that the caller owns.
inline QByteArray take(QByteArray *bytes)
{
    const std::unique_ptr<QByteArray> owned(bytes);
    return owned ? *owned : QByteArray();
}

// A list with entries that have no serial device, a database of its own and the dialog wired
// to the list as the main window wires it.
struct dialogRig
{
    explicit dialogRig(const QString &ustDir = QString(), QwtTAV *plot = nullptr)
        : sql(std::make_unique<tavSql>(dir.path() + QStringLiteral("/tav8.db"), nullptr)),
          port(std::make_unique<TAVSerialPort>()),
          list(std::make_unique<tavList>(port.get(), sql.get()))
    {
        if (!ustDir.isEmpty())
            sql->setAppProperty(QStringLiteral("ust_dir"), ustDir);
        dialog = std::make_unique<devConfUI>(nullptr, list.get(), plot);
        devConfUI *d = dialog.get();
        QObject::connect(list.get(), &tavList::onDevChange, d, &devConfUI::onDevChange);
        QObject::connect(list.get(), &tavList::onRefChange, d, &devConfUI::onRefChange);
        QObject::connect(list.get(), &tavList::onRefShiftChange, d, &devConfUI::onRefShiftChange);
        QObject::connect(list.get(), &tavList::onChChange, d,
                         QOverload<int, uchar>::of(&devConfUI::onChChange));
    }
    ~dialogRig()
    {
        dialog.reset();
        list.reset();
        port.reset();
        sql.reset();
    }

    // An entry whose image has the type and number, as an identification left it.
    tavList::_tav *add(uint type, ushort number, bool identified)
    {
        tavList::_tav *t = list->newTav(-1, true);
        optionsTAV8 *o = t->options;
        o->setDevType(type);
        o->devNumber = number;
        o->identified = identified;
        o->identPending = false;
        t->dbId = sql->addDev(type, number, o->getDevName(true));
        emit o->onDevChange();
        return t;
    }

    template <typename T> T *w(const char *name) { return child<T>(dialog.get(), name); }

    // Holds Escape while "Закрыть" is released.
    void enterServiceMode()
    {
        QTest::keyPress(dialog.get(), Qt::Key_Escape);
        QTest::mouseClick(w<QPushButton>("pushButton_6"), Qt::LeftButton);
        QTest::keyRelease(dialog.get(), Qt::Key_Escape);
    }

    void typeNumber(const QString &text)
    {
        auto *edit = w<QLineEdit>("devNumEdit");
        edit->setText(text);
        emit edit->editingFinished();
    }

    QTemporaryDir dir;
    std::unique_ptr<tavSql> sql;
    std::unique_ptr<TAVSerialPort> port;
    std::unique_ptr<tavList> list;
    std::unique_ptr<devConfUI> dialog;
};

} // namespace devconftest

#endif // DEVCONFRIG_H
