#ifndef APPIDENTITY_H
#define APPIDENTITY_H

#include <QCoreApplication>
#include <QString>

// The application's names decide the per-user data directory of the database.
constexpr char kOrganizationName[] = "Kelmor";
constexpr char kApplicationName[] = "tav8";
constexpr int kVersionMajor = 3;
constexpr int kVersionMinor = 4;
constexpr int kVersionPatch = 6;
constexpr int kBuildNumber = 110;
constexpr char kBuildDate[] = "Mar  5 2024";

// Organisation, application name and version; may run before the application object exists.
inline void setAppIdentity()
{
    QCoreApplication::setOrganizationName(QLatin1String(kOrganizationName));
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch));
}

#endif // APPIDENTITY_H
