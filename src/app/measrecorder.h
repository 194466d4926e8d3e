#ifndef MEASRECORDER_H
#define MEASRECORDER_H

#include "measformat.h"
#include "measwriter.h"

#include <QCoreApplication>
#include <QString>

class QFile;
class measSource;
class measSync;

// Live recording of one instrument into its measurement table: a row per sweep with the newest
// value of every channel, at most one row per period.
//
// The file is opened for every row and closed after it, and the row goes to it in one write:
// a row is with the operating system before the next reading is handled and on the disk about
// a second later (measSync), a row that could not be written whole is taken back, and a file
// that is removed or replaced while recording is noticed at the next row instead of being
// written into unseen. A failed row leaves recording on; the next sweep tries again, so rows
// resume as soon as the file can be written.
class measRecorder
{
    Q_DECLARE_TR_FUNCTIONS(measRecorder)

public:
    enum Result {
        Written = 0,
        Off,         // recording is off
        Waiting,     // the period since the last row has not passed yet
        NoChannels,  // the instrument has no channels yet
        OpenFailed,  // the file could not be opened; nothing changed
        WriteFailed, // the row could not be written; the file is as it was
        Refused,     // the file holds a table of another layout: recording stopped, file as it was
    };

    // Starts recording into fileName; an existing file is appended to, an empty one gets the
    // head first. Refused (false, nothing changes) for an empty file name, for the comma
    // separator with the decimal comma, and for an existing table whose rows would not match
    // (another separator, or another channel count when chCount is given): rows of another
    // layout would make the whole file unreadable. A file that cannot be written now is not
    // refused: recording starts failing and rows begin when it can be written.
    bool start(const QString &fileName, const measFormat &format, QString *errorText = nullptr,
               int chCount = 0);
    // Ends the recording; the next one numbers its rows from 1 again.
    void stop();

    bool isRecording() const { return recording; }
    QString fileName() const { return file; }
    const measFormat &format() const { return writer.format(); }

    // The last attempt to reach the file failed; the next row written clears it.
    bool isFailing() const { return failing; }
    QString errorString() const { return error; }

    // Rows written in the current recording.
    int rowCount() const { return rows; }
    // Time of the last row written (seconds since the instrument's start); 0 before any.
    double lastRowTime() const { return lastTime; }

    // The row of the sweep that has just ended, called when a new sweep begins. The row's time
    // is that of the newest point of the reference channel (the first with the most points).
    // A file that already holds a table gets the row only when its head has the row's
    // separator and channel count; otherwise recording stops (Refused) with the reason.
    Result writeRow(const measSource &src);

    // Where the written rows are noted to be forced to the disk; the shared one when not set.
    void setSync(measSync *sync) { syncer = sync; }

    // The instrument's times started again (its plot data were cleared or replaced): the next
    // row does not wait for the period.
    void restartTime()
    {
        hasRow = false;
        lastTime = 0.0;
    }

private:
    Result fail(Result result, const QString &text);
    // Whether the file could take a row now, without creating it.
    bool probe(QString *why) const;
    // Whether rows of chCount values (0: any count) fit the table in the open, non-empty f.
    bool headFits(QFile &f, const measFormat &format, int chCount, QString *why) const;

    measWriter writer;
    QString file;
    bool recording = false;
    bool failing = false;
    QString error;
    int rows = 0;
    // Kept apart from the time: a row at time 0 (a sweep in the data's first millisecond) counts.
    bool hasRow = false;
    double lastTime = 0.0;
    // Size of the file and channel count of the last row, whose head was found to fit: another
    // size means that someone else changed the file, another count rows of another length, and
    // the head is checked again.
    qint64 checkedSize = -1;
    int checkedChannels = 0;
    measSync *syncer = nullptr;
};

#endif // MEASRECORDER_H
