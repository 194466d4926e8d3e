#ifndef MEASDIALOGRIG_H
#define MEASDIALOGRIG_H

#include "qwttav.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsql.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// What the measurement dialogs stand on: a window to parent them, a plot, and an instrument
// list on a serial link manager and a database of its own in a temporary directory.
struct measDialogRig
{
    measDialogRig()
        : sql(std::make_unique<tavSql>(dir.path() + QStringLiteral("/tav8.db"), nullptr)),
          port(std::make_unique<TAVSerialPort>()),
          list(std::make_unique<tavList>(port.get(), sql.get())), qwt(new QwtTAV(&window))
    {
    }

    ~measDialogRig()
    {
        list.reset();
        port.reset();
        sql.reset();
    }

    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // A plot record with channels filled from {times, values} pairs, all in one unit.
    int addPlotDev(const QDateTime &start, const QVector<QVector<QPair<double, double>>> &chs,
                   const QStringList &dims)
    {
        const int q = qwt->addDev(0);
        qwt->prepareMeas(q, start);
        for (int c = 0; c < chs.size(); ++c) {
            for (const auto &p : chs.at(c))
                qwt->addPoint(p.second, p.first, dims.value(c), q, uchar(c));
        }
        return q;
    }

    QTemporaryDir dir;
    QWidget window;
    std::unique_ptr<tavSql> sql;
    std::unique_ptr<TAVSerialPort> port;
    std::unique_ptr<tavList> list;
    QwtTAV *qwt;
};

// Text as the measurement table holds it.
inline QByteArray cp1251(const QString &text)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

inline QByteArray readAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Answers the next modal box with `button` as soon as it shows, remembering what it asked.
class boxAnswer : public QObject
{
public:
    explicit boxAnswer(QMessageBox::StandardButton button) : answer(button)
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &boxAnswer::look);
        timer.start();
    }

    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer.stop();
        seen = true;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        defaultButton = box->standardButton(box->defaultButton());
        if (QAbstractButton *b = box->button(answer))
            b->click();
        else
            box->reject();
    }

    QMessageBox::StandardButton answer;
    QTimer timer;
};

// Runs `act` on the modal dialog of type T that `open` brings up, then lets it finish. False
// when no such dialog came up, or when `act` left it open (it is then rejected after a while).
template <typename T>
bool onModal(const std::function<void()> &open, const std::function<void(T *)> &act)
{
    bool found = false;
    bool stuck = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        T *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w)
            return;
        timer.stop();
        found = true;
        act(w);
        QPointer<QDialog> left(w);
        QTimer::singleShot(2000, [left, &stuck] {
            if (left && left->isVisible()) {
                stuck = true;
                left->reject();
            }
        });
    });
    timer.start();
    open();
    return found && !stuck;
}

// Chooses a file in a shown file dialog and accepts it. The dialog's name field takes a chosen
// name only while it does not have the focus.
inline void chooseFile(QFileDialog *fd, const QString &fileName)
{
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    fd->setDirectory(QFileInfo(fileName).absolutePath());
    fd->selectFile(fileName);
    static_cast<QDialog *>(fd)->accept();
}

// Under Xvfb (QT_QPA_PLATFORM=xcb) with TAV8_MEASDLG_SHOT naming a directory: the dialog as the
// user sees it, with the application's stylesheet, saved as <dir>/<name>.png.
inline void measDialogShot(QDialog *d, const QString &name)
{
    const QString dir = qEnvironmentVariable("TAV8_MEASDLG_SHOT");
    if (dir.isEmpty())
        return;
    QFile css(QStringLiteral(":/resource/tav8.css"));
    if (css.open(QIODevice::ReadOnly))
        d->parentWidget()->window()->setStyleSheet(QString::fromLatin1(css.readAll()));
    d->show();
    QTest::qWait(400);
    QVERIFY(d->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    d->hide();
    d->parentWidget()->window()->setStyleSheet(QString());
}

#endif // MEASDIALOGRIG_H
