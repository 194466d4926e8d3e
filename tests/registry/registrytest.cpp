/*
 * Helpers that isolate a test's data directory and look at files and databases from outside the
 * application. Database checks go through a separate sqlite3 process, with shell() running it and
 * shellValue() reducing its rows to a single text.
 */
#include "registrytest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace registrytest {

// The old value is saved by the initialisers before the body overwrites it. The separate flag is
// needed because qgetenv() returns an empty array both for an unset and for an empty variable.
FreshDataHome::FreshDataHome()
    : m_previous(qgetenv("XDG_DATA_HOME")),
      m_hadPrevious(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
}

FreshDataHome::~FreshDataHome()
{
    if (m_hadPrevious)
        qputenv("XDG_DATA_HOME", m_previous);
    else
        qunsetenv("XDG_DATA_HOME");
}

QString FreshDataHome::dbPath() const
{
    // The two folder names repeat those in setApplicationNames(), so change them together.
    return m_dir.path() + QStringLiteral("/Kelmor/tav8/tav8.db");
}

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kelmor"));
    QCoreApplication::setApplicationName(QStringLiteral("tav8"));
}

QString sqlite3Program()
{
    return QStringLiteral(TAV8_SQLITE3);
}

QStringList shell(const QString &file, const QString &sql, bool *ok)
{
    QProcess process;
    process.start(sqlite3Program(), {QStringLiteral("-batch"), QStringLiteral("-bail"),
                                     QStringLiteral("-noheader"), QStringLiteral("-list"),
                                     QStringLiteral("-separator"), QStringLiteral("|"), file, sql});
    // A shell that has not ended within 20 seconds counts as failed, and its output is dropped.
    const bool finished = process.waitForFinished(20000);
    const bool success =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = success;
    if (!success)
        return {};
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Skipping empty parts removes the one after the last newline, but also any row that is an
    // empty text; shellValue() then reports "<rows: 0>".
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString shellValue(const QString &file, const QString &sql)
{
    bool ok = false;
    const QStringList rows = shell(file, sql, &ok);
    if (!ok)
        return QStringLiteral("<error>");
    if (rows.size() != 1)
        return QStringLiteral("<rows: %1>").arg(rows.size());
    return rows.first();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace registrytest
