#ifndef MEASEXPORT_H
#define MEASEXPORT_H

#include "measformat.h"

#include <QCoreApplication>
#include <QString>

class measSource;

// Export of an instrument's stored readings into a new measurement table.
//
// Rows follow the points of the reference channel (the first channel with the most points),
// at most one per period; every other channel gives the value it had at the row's time.
// The file is written through QSaveFile: it replaces the old one only when every byte was
// written, so a failed export leaves an existing file as it was.
class measExport
{
    Q_DECLARE_TR_FUNCTIONS(measExport)

public:
    enum Result {
        Saved = 0,
        NoFileName,  // nothing was opened
        NoChannels,  // the instrument has no channels: nothing was opened
        OpenFailed,  // the file could not be created; an old one is untouched
        WriteFailed, // writing or replacing failed; an old one is untouched
    };

    // Writes the table of src into fileName. errorText, when given, gets the reason of a
    // failure in words for the user; the export processes no events.
    static Result save(const QString &fileName, const measSource &src, const measFormat &format,
                       QString *errorText = nullptr);

    // The whole table as bytes, for small tables and tests.
    static QByteArray table(const measSource &src, const measFormat &format);

    // The two names lead to the same file (an existing one is compared after resolving links).
    static bool isSameFile(const QString &a, const QString &b);
};

#endif // MEASEXPORT_H
