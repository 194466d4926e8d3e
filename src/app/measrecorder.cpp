#include "measrecorder.h"

#include "meassource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The last byte of an open file, 0 when it cannot be read.
char lastByte(QFile &f, qint64 size)
{
    char c = 0;
    if (!f.seek(size - 1) || f.read(&c, 1) != 1)
        return 0;
    return c;
}

} // namespace

bool measRecorder::start(const QString &fileName, const measFormat &format, QString *errorText)
{
    if (errorText)
        errorText->clear();
    if (fileName.isEmpty()) {
        if (errorText)
            *errorText = tr("Не выбран файл для записи");
        return false;
    }
    if (!format.isReadable()) {
        if (errorText)
            *errorText = tr("Запятая не может быть одновременно разделителем полей и десятичным "
                            "разделителем");
        return false;
    }
    if (!recording || fileName != file)
        rows = 0;
    writer = measWriter(format);
    file = fileName;
    recording = true;
    error.clear();
    failing = !probe(&error);
    if (errorText)
        *errorText = error;
    return true;
}

void measRecorder::stop()
{
    recording = false;
    failing = false;
    error.clear();
    rows = 0;
}

measRecorder::Result measRecorder::fail(Result result, const QString &text)
{
    failing = true;
    error = text;
    return result;
}

bool measRecorder::probe(QString *why) const
{
    const QFileInfo info(file);
    if (info.exists()) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            return true;
        *why = tr("Не удалось открыть файл %1: %2")
                   .arg(QDir::toNativeSeparators(file), f.errorString());
        return false;
    }
    const QFileInfo dir(info.absolutePath());
    if (dir.isDir() && dir.isWritable())
        return true;
    *why = tr("Нет доступа к папке %1").arg(QDir::toNativeSeparators(info.absolutePath()));
    return false;
}

measRecorder::Result measRecorder::writeRow(const measSource &src)
{
    if (!recording)
        return Off;
    const int chCount = src.chCount();
    if (chCount == 0)
        return NoChannels;
    int ref = 0;
    int most = 0;
    for (int c = 0; c < chCount; ++c) {
        const int n = src.pointCount(c);
        if (n > most) {
            most = n;
            ref = c;
        }
    }
    const double t = most > 0 ? src.time(ref, most - 1) : 0.0;
    if (hasRow) {
        // Emptied since the last row: nothing new to write until points come again.
        if (most == 0)
            return Waiting;
        // Times that went back mean the instrument's data started again: that row is not held
        // back until the new times pass the old ones.
        if (t >= lastTime && !(t - lastTime > writer.format().periodSeconds()))
            return Waiting;
    }

    QByteArray row;
    writer.addNumber(&row, rows + 1);
    if (most > 0)
        writer.addTime(&row, t);
    else
        writer.addEmpty(&row);
    for (int c = 0; c < chCount; ++c) {
        const int n = src.pointCount(c);
        if (n == 0 || src.error(c))
            writer.addNoValue(&row);
        else
            writer.addValue(&row, src.value(c, n - 1));
    }
    writer.endRow(&row);

    // Unbuffered, so the row reaches the file in one write call.
    QFile f(file);
    bool canRead = f.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered);
    if (!canRead && !f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(OpenFailed, tr("Не удалось открыть файл %1: %2")
                                    .arg(QDir::toNativeSeparators(file), f.errorString()));
    const qint64 size = f.size();
    QByteArray bytes;
    if (size == 0) {
        QStringList dims;
        for (int c = 0; c < chCount; ++c)
            dims << src.chDim(c);
        bytes = writer.head(src.startDateTime(), dims);
    } else if (canRead && lastByte(f, size) != '\n') {
        // A row cut short when the application was killed gets its line end, so that the rows
        // after it stay whole.
        bytes = measFile::kEol;
    }
    bytes += row;
    if (f.write(bytes) != bytes.size()) {
        const QString why = f.errorString();
        f.resize(size);
        return fail(WriteFailed,
                    tr("Ошибка записи в файл %1: %2").arg(QDir::toNativeSeparators(file), why));
    }
    f.close();
    ++rows;
    // A row of a sweep without points has no time to count the period from.
    hasRow = most > 0;
    lastTime = t;
    failing = false;
    error.clear();
    return Written;
}
