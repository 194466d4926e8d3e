#ifndef DEVCONFSNAPSHOTS_H
#define DEVCONFSNAPSHOTS_H

#include "tavlist.h"
#include "tavsql.h"

#include <QObject>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The configuration snapshot box of the configuration dialog: whether the bound instrument's
// present configuration is stored, the search over every stored configuration, loading one into
// the image, storing over the current one or as a new one, and deleting a snapshot or the whole
// instrument from the database. Nothing here is sent to the instrument.
class devConfSnapshots : public QObject
{
    Q_OBJECT
public:
    struct widgets
    {
        QLabel *status;          // "[!]"
        QAbstractButton *save;   // store over the current snapshot
        QAbstractButton *add;    // store as a new snapshot
        QAbstractButton *remove; // delete the current snapshot
        QAbstractButton *removeDevice;
        QPlainTextEdit *info;
        QLineEdit *search;
        QComboBox *find;
    };

    devConfSnapshots(QWidget *dialog, tavList *list, const widgets &w);
    ~devConfSnapshots() override;

    void bind(int tavIndex) { index = tavIndex; }

    void findSnapShot();
    void search(const QString &text);
    // Loads the snapshot of an item of the list; items without a snapshot load nothing.
    void load(int item);
    void saveOver();
    void saveNew();
    void removeSnapshot();
    void removeDevice();

signals:
    // The instrument's device row is gone; the dialog refreshes itself.
    void deviceRemoved(int tavIndex);

private:
    tavList::_tav *entry() const;
    tavSql *sql() const { return list->getSql(); }
    bool ask(const QString &text) const;
    void report(const QString &text) const;
    void showCurrent(const tavSql::tavSqlItem &current, const QVector<tavSql::tavSqlItem> &matches);
    bool mayLoad(const tavList::_tav *t, const tavSql::snapShotData &stored);
    // Stores the image as the snapshot of that id (0: a new one) and makes it the current one.
    void store(tavList::_tav *t, int snapshotId);

    QWidget *dialog;
    tavList *list;
    widgets w;
    int index = -1;
};

#endif // DEVCONFSNAPSHOTS_H
