#ifndef MEASREADER_H
#define MEASREADER_H

#include "meastable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <functional>

class QIODevice;

// Reads a measurement table written by the export or by live recording.
//
// The whole file is read and checked before the caller gets anything, so a file that is not a
// table leaves the caller's data untouched: the result is filled only when reading succeeds.
// Rows whose time is not a number are skipped, and so are values that are not numbers ("--",
// an empty field), as the table allows. Values written with a decimal comma are read as well,
// unless the comma also parts the fields.
class measReader
{
    Q_DECLARE_TR_FUNCTIONS(measReader)

public:
    enum Result {
        Read = 0,
        OpenFailed,    // the file cannot be opened for reading
        NotText,       // control bytes: not a text file
        BadHead,       // the four head lines are missing or unusable
        TooManyFields, // more columns than a table can have or than its head names
    };

    // How often, in lines, the progress function is called while reading; while the parts of
    // a large file are read, also this often in milliseconds.
    static constexpr int kProgressLines = 4096;
    static constexpr int kPartedProgressMs = 20;
    // Rows of at least this many bytes, from a device that is not a stream, are read in up to
    // kMaxParts parts side by side on the threads of the pool.
    static constexpr qint64 kPartedBytes = 4 << 20;
    static constexpr qint64 kMaxPartedBytes = 1 << 30; // held in memory whole
    static constexpr int kMaxParts = 8;
    // Longest line a table can hold (254 columns of long numbers fit easily).
    static constexpr int kMaxLineBytes = 1 << 20;

    // The moment taken as the start when line 1 names no date, and whose time of day is taken
    // when it names a date without a time; the current moment when not set.
    void setNow(const QDateTime &now) { nowTime = now; }
    // Called every kProgressLines lines (see there) with the bytes read so far and the file's
    // size, always in the calling thread; the
    // main window lets its events run there, so the window stays usable during a long read.
    void setProgress(std::function<void(qint64 done, qint64 total)> progress)
    {
        onProgress = std::move(progress);
    }

    Result readFile(const QString &fileName, measTable *table, QString *errorText = nullptr);
    Result read(QIODevice *device, measTable *table, QString *errorText = nullptr);
    // Only the four head lines: head gets the start, the separator and the units, no rows.
    Result readHead(QIODevice *device, measTable *head, QString *errorText = nullptr);

private:
    QDateTime nowTime;
    std::function<void(qint64, qint64)> onProgress;
};

#endif // MEASREADER_H
