#ifndef SAFEFILE_H
#define SAFEFILE_H

#include <QByteArray>
#include <QString>

namespace safeFile {

// Writes bytes to path so that the file is replaced only once every byte reached the disk; on
// any failure the old file stays as it was.
bool write(const QString &path, const QByteArray &bytes);

} // namespace safeFile

#endif // SAFEFILE_H
