#ifndef TAVSQL_H
#define TAVSQL_H

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlQuery;

// The per-user SQLite store: instruments, their configuration snapshots, the characteristic
// library and the application and per-instrument properties. It owns the default connection,
// which other classes use for their own queries while db.isOpen(). Every operation reports
// failure only by its result (-1, false, "" or an empty container); what the user must know
// about the open itself is kept in openNotice() for the window to show.
class tavSql : public QObject
{
    Q_OBJECT
public:
    // One found snapshot or characteristic.
    struct tavSqlItem
    {
        int id = 0;
        QString name; // display text built by the search
        QString info;
        bool factory = false; // always false for characteristics
    };

    // Opens the database at defaultFileName().
    explicit tavSql(QObject *parent = nullptr);
    // Opens the database at fileName; an empty name leaves db closed. A missing file is created
    // from the template; a file that lacks the schema gets the missing objects from the
    // template (tried again at the next start when that fails). Only a file that SQLite reports
    // as corrupt or not a database is moved aside (see brokenFileName()) and replaced by a
    // fresh copy of the template; a file that cannot be opened is left as it is and db stays
    // closed. What the user must know about it is in openNotice().
    tavSql(const QString &fileName, QObject *parent);
    // Compacts and closes the database.
    ~tavSql() override;

    // The per-user data directory followed by "/tav8.db".
    static QString defaultFileName();
    // When fileName does not exist: creates its directory and copies the template to it,
    // writable for its owner. True when the file exists afterwards.
    static bool prepareFile(const QString &fileName);
    // Number of rows of an executed query; its position is restored afterwards.
    static int querySize(QSqlQuery *query);

    // Where an unreadable database file was moved at open; empty when none was.
    QString brokenFileName() const { return m_brokenFileName; }
    // What the user is to be told once about the open (the file moved aside, not usable, held
    // by another program, not completed); empty when all went well.
    QString openNotice() const { return m_notices.join(QStringLiteral("\n\n")); }

    int addDev(uint type, uint number, const QString &name);
    // The row of a connected instrument: the one with these references, type and number; else
    // the one with this type and number, given these references; else a new row with them.
    // The row id, or -1.
    int findOrAddDev(const QByteArray *refData, uint type, uint number, const QString &name);
    bool updRefData(int devId, const QByteArray *refData, uint type, uint number,
                    const QString &name);
    // Stores the reference data of a device row, writing only when they differ from the stored.
    bool setDevRefData(int devId, const QByteArray *refData);
    int findDev(const QByteArray *refData, uint *type, uint *number);
    int findDev(uint type, uint number);

    int getSnapShotCount(int devId);
    QString getSnapShotInfo(int snapshotId);
    int setSnapShot(int devId, const QByteArray *data, const QByteArray *refData,
                    const QString &info, int snapshotId);
    QVector<tavSqlItem> findSnapShot(const QByteArray *data, const QByteArray *refData, int devId);

    bool setAppProperty(const QString &key, const QVariant &value);
    QVariant getAppProperty(const QString &key);
    QMap<QString, QVariant> getDevProperty(int devId);
    void setDevProperty(int devId, const QString &key, const QVariant &value);
    // The value of one of an instrument's keys; invalid unless exactly one row holds it.
    QVariant getDevPropertyValue(int devId, const QString &key);

    int setFeature(const QByteArray *data, const QString &name, const QString &info, int id);
    int addFeature(const QByteArray *data, const QString &name, const QString &info);
    QVector<tavSqlItem> findFeature(const QString &text);

    // The configuration box of the configuration dialog.
    struct snapShotData
    {
        QString info;
        QByteArray data;
        QByteArray refData;
        int devId = 0;
        uint devType = 0;
        uint devNumber = 0;
    };
    // A snapshot with its display text; id 0 when there is none.
    tavSqlItem getSnapShotItem(int snapshotId);
    // Snapshots of every device whose description or device name contains the text (letter case
    // ignored) or whose device number is the text; user snapshots first, newest first.
    QVector<tavSqlItem> searchSnapShot(const QString &text);
    bool getSnapShotData(int snapshotId, snapShotData *out);
    // Deletes a user snapshot; false when none was deleted (a factory snapshot never is).
    bool rmSnapShot(int snapshotId);
    // Deletes a device with its snapshots and properties; false when nothing was deleted.
    bool rmDev(int devId);
    int getDevPropertyCount(int devId);

    QSqlDatabase db;

signals:
    void onMeasDBChange();

private:
    void openFile(const QString &fileName);
    // Checks the open store against the template and completes it; false only when SQLite says
    // the file is not a usable database.
    bool checkStore(const QString &fileName);
    // Keeps an unreadable file under another name and starts a new store in its place.
    void replaceUnreadable(const QString &fileName);
    bool openConnection(const QString &fileName);
    void setBusyTimeout(int ms);
    void closeConnection();
    bool moveAside(const QString &fileName);
    // Runs one statement with these placeholder values; rows, when given, receives the number
    // of rows it changed.
    bool execute(const QString &sql, const QVariantMap &values, int *rows = nullptr);
    // Runs one INSERT with these placeholder values; the new row's id, or -1.
    int insertRow(const QString &sql, const QVariantMap &values);
    // Stores a property's valid value under its keys: updates its row, or inserts one when no
    // row was updated.
    bool writeProperty(const QString &update, const QString &insert, QVariantMap keys,
                       const QString &valueName, const QVariant &value);
    // The first column of the one row the statement finds with these placeholder values;
    // invalid when it cannot run or finds no row or several.
    QVariant singleValue(const QString &sql, const QVariantMap &values);

    QString m_brokenFileName;
    QStringList m_notices;
};

#endif // TAVSQL_H
