#include "measexport.h"

#include "meassource.h"
#include "measwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <vector>

namespace {

constexpr int kWriteChunkBytes = 1 << 16; // rows are handed to the file in pieces of this size

// A channel's value at the row times, found without a scan from its first point for every row.
// Row times normally grow, so the position only moves forward; a time that goes back is found
// again by bisection. Times that are not in ascending order are scanned from the start, which
// gives the same value as for ascending ones.
class channelCursor
{
public:
    channelCursor(const measSource &source, int channel)
        : src(source), ch(channel), n(source.pointCount(channel))
    {
        for (int i = 1; i < n && ascending; ++i)
            ascending = !(src.time(ch, i) < src.time(ch, i - 1));
    }

    // Index of the point whose value holds at time t: the first k with T[k] <= t < T[k+1], or
    // the last point when t is its time; -1 when t lies before the first or after the last.
    int at(double t)
    {
        if (n == 0)
            return -1;
        if (!ascending)
            return scan(t);
        if (t < lastTime)
            next = upperBound(t);
        else
            while (next < n && src.time(ch, next) <= t)
                ++next;
        lastTime = t;
        if (next == 0)
            return -1;
        if (next == n)
            return src.time(ch, n - 1) == t ? n - 1 : -1;
        return next - 1;
    }

private:
    int upperBound(double t) const
    {
        int lo = 0;
        int hi = n;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (src.time(ch, mid) <= t)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    int scan(double t) const
    {
        for (int k = 0; k + 1 < n; ++k) {
            if (src.time(ch, k) <= t && t < src.time(ch, k + 1))
                return k;
        }
        return src.time(ch, n - 1) == t ? n - 1 : -1;
    }

    const measSource &src;
    const int ch;
    const int n;
    bool ascending = true;
    int next = 0; // first point after the last time asked for
    double lastTime = 0.0;
};

bool flushTo(QIODevice *out, QByteArray *buf)
{
    const bool ok = out->write(*buf) == buf->size();
    buf->clear();
    return ok;
}

// Writes the head and the rows of src; false when a write fails.
bool writeTable(const measSource &src, const measFormat &format, QIODevice *out)
{
    const measWriter writer(format);
    const int chCount = src.chCount();
    QStringList dims;
    int ref = 0;
    int most = 0;
    for (int c = 0; c < chCount; ++c) {
        dims << src.chDim(c);
        const int n = src.pointCount(c);
        if (n > most) {
            most = n;
            ref = c;
        }
    }
    QByteArray buf = writer.head(src.startDateTime(), dims);
    if (!flushTo(out, &buf))
        return false;

    std::vector<channelCursor> cursors;
    std::vector<bool> noValues;
    cursors.reserve(size_t(chCount));
    for (int c = 0; c < chCount; ++c) {
        cursors.emplace_back(src, c);
        noValues.push_back(src.error(c) || src.pointCount(c) == 0);
    }
    buf.reserve(kWriteChunkBytes + 4096);
    const double period = format.periodSeconds();
    double last = 0.0;
    int row = 1;
    for (int i = 0; i < most; ++i) {
        const double t = src.time(ref, i);
        if (i > 0 && !(t - last > period))
            continue;
        writer.addNumber(&buf, row);
        writer.addTime(&buf, t);
        for (int c = 0; c < chCount; ++c) {
            const int k = t < 0.0 || noValues[size_t(c)] ? -1 : cursors[size_t(c)].at(t);
            if (k < 0)
                writer.addNoValue(&buf);
            else
                writer.addValue(&buf, src.value(c, k));
        }
        writer.endRow(&buf);
        last = t;
        ++row;
        if (buf.size() >= kWriteChunkBytes && !flushTo(out, &buf))
            return false;
    }
    return flushTo(out, &buf);
}

void setText(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
}

} // namespace

measExport::Result measExport::save(const QString &fileName, const measSource &src,
                                    const measFormat &format, QString *errorText)
{
    setText(errorText, QString());
    if (fileName.isEmpty()) {
        setText(errorText, tr("Не выбран файл для сохранения"));
        return NoFileName;
    }
    if (src.chCount() == 0) {
        setText(errorText, tr("Нет данных для сохранения"));
        return NoChannels;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        setText(errorText, tr("Не удалось открыть файл %1: %2")
                               .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        return OpenFailed;
    }
    if (!writeTable(src, format, &file)) {
        setText(errorText, tr("Ошибка записи в файл %1: %2")
                               .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        file.cancelWriting();
        return WriteFailed;
    }
    if (!file.commit()) {
        setText(errorText, tr("Ошибка записи в файл %1: %2")
                               .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        return WriteFailed;
    }
    return Saved;
}

QByteArray measExport::table(const measSource &src, const measFormat &format)
{
    QByteArray bytes;
    if (src.chCount() == 0)
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeTable(src, format, &buffer);
    return bytes;
}

bool measExport::isSameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const auto resolved = [](const QString &name) {
        const QFileInfo info(name);
        return info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    };
    return resolved(a) == resolved(b);
}
