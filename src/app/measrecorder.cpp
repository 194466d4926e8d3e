#include "measrecorder.h"

#include "measreader.h"
#include "meassource.h"
#include "meassync.h"
#include "meastable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The head is read in pieces of this size until its four lines are in; a head longer than the
// limit belongs to no table this system writes.
constexpr qint64 kHeadProbeBytes = 4096;
constexpr qint64 kHeadMaxBytes = 4 << 20;

// The last byte of an open file, 0 when it cannot be read.
char lastByte(QFile &f, qint64 size)
{
    char c = 0;
    if (!f.seek(size - 1) || f.read(&c, 1) != 1)
        return 0;
    return c;
}

} // namespace

bool measRecorder::start(const QString &fileName, const measFormat &format, QString *errorText,
                         int chCount)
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
    // A table already in the file must take the new rows; one that cannot be read now is
    // checked again before the first row goes into it.
    QFile existing(fileName);
    if (existing.open(QIODevice::ReadOnly) && existing.size() > 0) {
        QString why;
        if (!headFits(existing, format, chCount, &why)) {
            if (errorText)
                *errorText = why;
            return false;
        }
    }
    existing.close();
    if (!recording || fileName != file)
        rows = 0;
    checkedSize = -1;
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

bool measRecorder::headFits(QFile &f, const measFormat &format, int chCount, QString *why) const
{
    const QString name = QDir::toNativeSeparators(f.fileName());
    QByteArray bytes;
    for (qint64 want = kHeadProbeBytes;; want *= 4) {
        if (!f.seek(0)) {
            *why = tr("Не удалось прочитать заголовок файла %1: %2").arg(name, f.errorString());
            return false;
        }
        bytes = f.read(want);
        if (bytes.count('\n') >= measFile::kHeadLines || bytes.size() < want ||
            want >= kHeadMaxBytes)
            break;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    measTable head;
    QString reason;
    if (measReader().readHead(&buffer, &head, &reason) != measReader::Read) {
        *why =
            tr("Файл %1 не является файлом измерений (%2), выберите другой файл").arg(name, reason);
        return false;
    }
    if (QString(head.separator) != format.separator) {
        *why = tr("Разделитель полей в файле %1 не совпадает с выбранным, выберите другой файл "
                  "или тот же разделитель")
                   .arg(name);
        return false;
    }
    if (chCount > 0 && head.chCount() != chCount) {
        *why = tr("Число каналов в файле %1 (%2) не совпадает с числом каналов прибора (%3), "
                  "выберите другой файл")
                   .arg(name)
                   .arg(head.chCount())
                   .arg(chCount);
        return false;
    }
    return true;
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
    if (size > 0 && (size != checkedSize || chCount != checkedChannels)) {
        QString why;
        if (!canRead) {
            return fail(OpenFailed, tr("Не удалось прочитать заголовок файла %1: %2")
                                        .arg(QDir::toNativeSeparators(file), f.errorString()));
        }
        if (!headFits(f, writer.format(), chCount, &why)) {
            recording = false;
            failing = false;
            error = why;
            rows = 0;
            return Refused;
        }
    }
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
    (syncer ? *syncer : measSync::instance()).written(file, size == 0);
    checkedSize = size + bytes.size();
    checkedChannels = chCount;
    ++rows;
    // A row of a sweep without points has no time to count the period from.
    hasRow = most > 0;
    lastTime = t;
    failing = false;
    error.clear();
    return Written;
}
