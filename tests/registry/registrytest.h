#ifndef REGISTRYTEST_H
#define REGISTRYTEST_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace registrytest {

// Points XDG_DATA_HOME at a fresh private directory for the lifetime of the object, so that
// every case starts as a first start.
class FreshDataHome
{
public:
    FreshDataHome();
    ~FreshDataHome();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Where the application keeps its database under this data home.
    QString dbPath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// Sets the organisation and application names the application uses.
void setApplicationNames();

// The sqlite3 shell program.
QString sqlite3Program();

// Runs the sqlite3 shell on a file; returns its output rows, one "a|b|c" text per row.
// *ok is false when the shell failed.
QStringList shell(const QString &file, const QString &sql, bool *ok = nullptr);

// The only row of a one-row result, or "<error>" / "<rows: n>".
QString shellValue(const QString &file, const QString &sql);

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace registrytest

#endif // REGISTRYTEST_H
