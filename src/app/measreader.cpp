#include "measreader.h"

#include "decimaltext.h"
#include "measformat.h"
#include "sidebyside.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QThread>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// One line of the file as its bytes, without the line end; valid until the next line is taken.
struct lineBytes
{
    const char *data = nullptr;
    int size = 0;
    bool ascii = true; // no byte above 0x7F: the code page maps it to itself
};

// Asks for large pages where a big array is about to be filled: the table of a large file
// otherwise costs a page fault every 4 KiB, which on some machines takes as long as the rows.
void adviseLargePages(void *data, qint64 bytes)
{
#ifdef Q_OS_LINUX
    constexpr quintptr kLargePage = quintptr(2) << 20;
    const quintptr from = (quintptr(data) + kLargePage - 1) & ~(kLargePage - 1);
    const quintptr to = (quintptr(data) + quintptr(bytes)) & ~(kLargePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), size_t(to - from), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

// Lines of the file one at a time, without their line end, each checked for control bytes.
// The file is read in large blocks and a line is handed out where it lies in the block, so rows
// of numbers are read without copying them or converting them to text.
class lineSource
{
public:
    enum State { Line, End, Binary, TooLong };

    explicit lineSource(QIODevice *input)
        : device(input), codec(QTextCodec::codecForName("Windows-1251")), start(input->pos())
    {
    }

    State next(QString *line)
    {
        lineBytes bytes;
        const State state = next(&bytes);
        if (state == Line)
            *line = text(bytes);
        return state;
    }

    State next(lineBytes *line)
    {
        const char *end = nullptr;
        for (;;) {
            const char *from = buffer.constData() + begin + scanned;
            end = static_cast<const char *>(
                std::memchr(from, '\n', size_t(filled - begin - scanned)));
            if (end)
                break;
            scanned = filled - begin;
            // Even at the end of the input a line this long cannot be taken.
            if (scanned > measReader::kMaxLineBytes + 1) {
                ++number;
                return TooLong;
            }
            if (!fill())
                break;
        }
        const char *first = buffer.constData() + begin;
        if (!end && first == buffer.constData() + filled)
            return End;
        ++number;
        // A line that ends the input without a line end may be one byte longer.
        qint64 n = end ? end - first : filled - begin;
        if (end && n > measReader::kMaxLineBytes)
            return TooLong;
        const int taken = int(n) + (end ? 1 : 0);
        begin += taken;
        consumed += taken;
        scanned = 0;
        if (n > 0 && first[n - 1] == '\r')
            --n;
        bool ascii = true;
        if (!checkBytes(first, int(n), &ascii))
            return Binary;
        line->data = first;
        line->size = int(n);
        line->ascii = ascii;
        return Line;
    }

    // The line as text; ASCII rows skip the code-page converter.
    QString text(const lineBytes &line) const
    {
        if (line.ascii)
            return QString::fromLatin1(line.data, line.size);
        return codec->toUnicode(line.data, line.size);
    }

    int lineNumber() const { return number; }

    // Everything not yet taken, the input's remaining bytes included; lines end here.
    // tick, when set, gets the device's position after each large block.
    QByteArray takeRest(const std::function<void(qint64)> &tick)
    {
        QByteArray rest = buffer.mid(begin, filled - begin);
        const qint64 more = qMax<qint64>(device->size() - device->pos(), 0);
        if (!atEnd && rest.size() + more < std::numeric_limits<int>::max()) {
            int at = rest.size();
            rest.resize(at + int(more));
            adviseLargePages(rest.data(), rest.size());
            while (at < rest.size()) {
                const qint64 n =
                    device->read(rest.data() + at, qMin<qint64>(rest.size() - at, 8 * kBlockBytes));
                if (n <= 0)
                    break;
                at += int(n);
                if (tick)
                    tick(device->pos());
            }
            rest.resize(at);
        }
        // What a short read left behind still follows.
        rest += device->readAll();
        atEnd = true;
        begin = filled = scanned = 0;
        return rest;
    }
    // Where the device would stand had it been read line by line up to here.
    qint64 position() const { return start + consumed; }

private:
    static constexpr int kBlockBytes = 1 << 20; // read from the device at once

    // False when the bytes hold a control byte other than a tab or a carriage return; ascii
    // turns false when one is above 0x7F. Eight bytes are looked at at once: a line of
    // printable ASCII, as every row of numbers is, needs no look at each of its bytes.
    static bool checkBytes(const char *bytes, int n, bool *ascii)
    {
        constexpr quint64 kOnes = 0x0101010101010101ULL;
        constexpr quint64 kHighs = 0x8080808080808080ULL;
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            quint64 w;
            std::memcpy(&w, bytes + i, sizeof w);
            const quint64 below20 = (w - 0x20 * kOnes) & ~w & kHighs;
            const quint64 x7f = w ^ (0x7F * kOnes);
            const quint64 is7f = (x7f - kOnes) & ~x7f & kHighs;
            if (((w & kHighs) | below20 | is7f) != 0 && !checkEach(bytes + i, 8, ascii))
                return false;
        }
        return checkEach(bytes + i, n - i, ascii);
    }

    static bool checkEach(const char *bytes, int n, bool *ascii)
    {
        for (int i = 0; i < n; ++i) {
            const uchar u = uchar(bytes[i]);
            if ((u < 0x20 && u != '\t' && u != '\r') || u == 0x7F)
                return false;
            *ascii = *ascii && u < 0x80;
        }
        return true;
    }

    // Appends the next block of the input after the lines not yet taken; false at the end.
    bool fill()
    {
        if (atEnd)
            return false;
        if (begin > 0) {
            std::memmove(buffer.data(), buffer.constData() + begin, size_t(filled - begin));
            filled -= begin;
            begin = 0;
        }
        if (buffer.size() < filled + kBlockBytes)
            buffer.resize(filled + kBlockBytes);
        const qint64 n = device->read(buffer.data() + filled, kBlockBytes);
        if (n <= 0) {
            atEnd = true;
            return false;
        }
        filled += int(n);
        return true;
    }

    QIODevice *device;
    QTextCodec *codec;
    qint64 start;        // device position before the first line
    qint64 consumed = 0; // bytes of the lines taken, line ends included
    QByteArray buffer;   // bytes read from the device, reused block after block
    int begin = 0;       // first byte not yet taken
    int filled = 0;      // bytes of the buffer holding input
    int scanned = 0;     // bytes after begin known to hold no line end
    int number = 0;
    bool atEnd = false;
};

// One field of an ASCII row, where it lies in the line's bytes.
struct byteField
{
    const char *data;
    int size;
};

bool isFieldEmpty(const QStringRef &field)
{
    return field.trimmed().isEmpty();
}

// The same test on bytes: the characters QString trims are, within ASCII, 0x09-0x0D and blank.
bool isFieldEmpty(const byteField &field)
{
    for (int i = 0; i < field.size; ++i) {
        const char c = field.data[i];
        if (c != ' ' && (c < '\t' || c > '\r'))
            return false;
    }
    return true;
}

constexpr int kQuickChars = 32; // longest field the quick conversion takes

// The quick conversion of a plain number's characters; false for anything it does not take.
bool quickNumber(const char *text, int n, double *value)
{
    if (n <= 0 || n > kQuickChars)
        return false;
    if (decimalText::whole(text, n, value))
        return true;
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(text, text + n, v);
    if (r.ec != std::errc() || r.ptr != text + n || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// A number as the table holds it; the text of a non-finite value counts as no number. Plain
// numbers are converted straight from their characters; anything else (blanks, a sign the
// quick path does not take, long texts) goes through QString's own conversion.
bool toNumber(const QStringRef &field, double *value)
{
    const int n = field.size();
    if (n > 0 && n <= kQuickChars) {
        char text[kQuickChars];
        bool plain = true;
        for (int i = 0; i < n && plain; ++i) {
            const ushort u = field.at(i).unicode();
            plain = u < 0x80;
            text[i] = char(u);
        }
        if (plain && quickNumber(text, n, value))
            return true;
    }
    bool ok = false;
    *value = field.toDouble(&ok);
    return ok && std::isfinite(*value);
}

bool toNumber(const byteField &field, double *value)
{
    if (quickNumber(field.data, field.size, value))
        return true;
    const QString text = QString::fromLatin1(field.data, field.size);
    return toNumber(QStringRef(&text), value);
}

// A value, which the export may have written with a decimal comma: where commas do not part
// the fields, "21,3456" can only mean 21.3456.
bool toValue(const QStringRef &field, QChar separator, double *value)
{
    if (toNumber(field, value))
        return true;
    if (separator == QLatin1Char(',') || field.count(QLatin1Char(',')) != 1 ||
        field.contains(QLatin1Char('.')))
        return false;
    QString dotted = field.toString();
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    return toNumber(QStringRef(&dotted), value);
}

// The same on bytes. QString's conversion takes no comma at all, so a field that holds one
// goes straight to its decimal-comma reading: a table written with commas reads as fast.
bool toValue(const byteField &field, char separator, double *value)
{
    const char *end = field.data + field.size;
    const char *comma = static_cast<const char *>(std::memchr(field.data, ',', size_t(field.size)));
    if (!comma)
        return toNumber(field, value);
    if (separator == ',' || std::memchr(comma + 1, ',', size_t(end - comma - 1)) ||
        std::memchr(field.data, '.', size_t(field.size)))
        return false;
    char quick[kQuickChars];
    if (field.size <= kQuickChars) {
        std::memcpy(quick, field.data, size_t(field.size));
        quick[comma - field.data] = '.';
        return toNumber(byteField{quick, field.size}, value);
    }
    QByteArray dotted(field.data, field.size);
    dotted[int(comma - field.data)] = '.';
    return toNumber(byteField{dotted.constData(), dotted.size()}, value);
}

enum class rowKind {
    Taken,
    Skipped, // its time is no number
    TooWide, // a field past the table's columns holds something
};

// The fields of one data row into the table: its time and a value for every column, NaN where
// the row has none.
template <typename Field, typename Separator>
rowKind takeRow(const Field *fields, int count, int columns, Separator separator, measTable *table)
{
    using measFile::kFirstValueField;
    for (int i = kFirstValueField + columns; i < count; ++i) {
        if (!isFieldEmpty(fields[i]))
            return rowKind::TooWide;
    }
    double time = 0.0;
    if (count <= kFirstValueField || !toNumber(fields[1], &time))
        return rowKind::Skipped;
    table->times.append(time);
    const int chCount = table->chCount();
    const int at = table->values.size();
    table->values.resize(at + chCount);
    double *out = table->values.data() + at;
    for (int c = 0; c < chCount; ++c) {
        const int i = kFirstValueField + c;
        double value = std::numeric_limits<double>::quiet_NaN();
        if (i >= count || !toValue(fields[i], separator, &value))
            value = std::numeric_limits<double>::quiet_NaN();
        out[c] = value;
    }
    return rowKind::Taken;
}

// Room for rows rows in the table, in large pages where the system has them.
void reserveTable(measTable *table, int rows)
{
    table->times.reserve(rows);
    table->values.reserve(rows * table->chCount());
    adviseLargePages(table->values.data(), table->values.capacity() * qint64(sizeof(double)));
    adviseLargePages(table->times.data(), table->times.capacity() * qint64(sizeof(double)));
}

// Makes room, once the table is full, for the rows the whole input will hold, judged by the
// bytes per row so far, so that a large file is not copied over and over as its table grows.
// done counts the input's bytes up to and with the row about to be taken.
void reserveRows(measTable *table, qint64 done, qint64 total)
{
    const int rows = table->rowCount();
    if (rows < table->times.capacity() || done <= 0 || total <= done)
        return;
    constexpr qint64 kMaxValues = std::numeric_limits<int>::max() / qint64(sizeof(double)) / 2;
    const qint64 wanted = qint64(rows + 1) * total / done * 21 / 20 + 64;
    if (wanted * qMax(table->chCount(), 1) > kMaxValues)
        return;
    reserveTable(table, int(wanted));
}

// Where the field that starts at p ends: at the next separator, or at the line end.
const char *fieldEnd(const char *p, const char *end, char separator)
{
    const void *at = std::memchr(p, separator, size_t(end - p));
    return at ? static_cast<const char *>(at) : end;
}

// Plain decimals can be read where they stand unless the separator could be part of one.
bool readsInPlace(char separator)
{
    return separator != '-' && separator != '.' && unsigned(separator - '0') >= 10;
}

// An ASCII row parted by an ASCII separator, read in one pass over its bytes: the row takeRow()
// takes from its fields, with the same values. Plain decimals are converted as they are passed,
// any other field by toNumber() or toValue(). row has room for a value per column.
rowKind takeByteRow(const lineBytes &line, char separator, int columns, measTable *table,
                    double *row)
{
    using measFile::kFirstValueField;
    const int chCount = table->chCount();
    const bool inPlace = readsInPlace(separator);
    const char *p = line.data;
    const char *const end = line.data + line.size;
    double time = 0.0;
    bool timeRead = false;
    int i = 0; // the field that starts at p
    for (;; ++i) {
        const char *to = nullptr;
        if (i == 1 || (i >= kFirstValueField && i < kFirstValueField + chCount)) {
            double v = 0.0;
            const char *q = inPlace ? decimalText::plain(p, end, &v) : nullptr;
            bool read = true;
            if (q && (q == end || *q == separator)) {
                to = q;
            } else {
                to = fieldEnd(p, end, separator);
                const byteField field{p, int(to - p)};
                read = i == 1 ? toNumber(field, &v) : toValue(field, separator, &v);
            }
            if (i == 1) {
                time = v;
                timeRead = read;
            } else {
                row[i - kFirstValueField] = read ? v : std::numeric_limits<double>::quiet_NaN();
            }
        } else {
            to = fieldEnd(p, end, separator);
            if (i >= kFirstValueField + columns && !isFieldEmpty(byteField{p, int(to - p)}))
                return rowKind::TooWide;
        }
        if (to == end)
            break;
        p = to + 1;
    }
    const int count = i + 1;
    if (count <= kFirstValueField || !timeRead)
        return rowKind::Skipped;
    for (int c = count - kFirstValueField; c < chCount; ++c)
        row[c] = std::numeric_limits<double>::quiet_NaN();
    table->times.append(time);
    const int at = table->values.size();
    table->values.resize(at + chCount);
    std::copy(row, row + chCount, table->values.data() + at);
    return rowKind::Taken;
}

} // namespace

measReader::Result measReader::readFile(const QString &fileName, measTable *table,
                                        QString *errorText)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = tr("Не удалось открыть файл %1: %2")
                             .arg(QDir::toNativeSeparators(fileName), file.errorString());
        return OpenFailed;
    }
    return read(&file, table, errorText);
}

namespace {

// Lines 1 to 4: the start, the separator, the named columns and the units. columns is the
// number of value columns a row may fill.
measReader::Result readHeadLines(lineSource &lines, const QDateTime &now, measTable *head,
                                 int *columns, QString *why)
{
    using namespace measFile;
    using R = measReader;
    QString line;
    const auto headLine = [&](int n, R::Result *failure) {
        switch (lines.next(&line)) {
        case lineSource::Line:
            return true;
        case lineSource::End:
            *failure = R::BadHead;
            *why = R::tr("Это не файл измерений: нет строки %1 заголовка").arg(n);
            return false;
        case lineSource::Binary:
            *failure = R::NotText;
            *why = R::tr("Это не текстовый файл (строка %1)").arg(n);
            return false;
        case lineSource::TooLong:
            break;
        }
        *failure = R::TooManyFields;
        *why = R::tr("Строка %1 слишком длинная").arg(n);
        return false;
    };
    const auto refuse = [&](R::Result result, const QString &text) {
        *why = text;
        return result;
    };
    R::Result failure = R::Read;

    // Line 1: the start.
    if (!headLine(1, &failure))
        return failure;
    QDateTime start = now.isValid() ? now : QDateTime::currentDateTime();
    static const QRegularExpression datePattern(QStringLiteral("(\\d{2}).(\\d{2}).(\\d{4})"));
    static const QRegularExpression timePattern(QStringLiteral("(\\d{2}):(\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch date = datePattern.match(line);
    if (date.hasMatch()) {
        const QDate d(date.captured(3).toInt(), date.captured(2).toInt(), date.captured(1).toInt());
        if (!d.isValid())
            return refuse(R::BadHead,
                          R::tr("Неверная дата начала измерений: %1").arg(date.captured()));
        start.setDate(d);
        const QRegularExpressionMatch time = timePattern.match(line);
        if (time.hasMatch()) {
            const QTime t(time.captured(1).toInt(), time.captured(2).toInt(),
                          time.captured(3).toInt());
            if (!t.isValid())
                return refuse(R::BadHead,
                              R::tr("Неверное время начала измерений: %1").arg(time.captured()));
            start.setTime(t);
        }
        if (!start.isValid())
            return refuse(R::BadHead, R::tr("Неверное время начала измерений"));
    }

    // Line 2 is empty; line 3 names the columns and ends with the separator.
    if (!headLine(2, &failure) || !headLine(3, &failure))
        return failure;
    const QString badHead = R::tr("Это не файл измерений: нет названий столбцов в строке 3");
    if (line.isEmpty())
        return refuse(R::BadHead, badHead);
    const QChar separator = line.back();
    const QVector<QStringRef> names = line.splitRef(separator);
    if (names.size() < 3)
        return refuse(R::BadHead, badHead);
    const int namedColumns = names.size() - kFirstValueField - (isFieldEmpty(names.last()) ? 1 : 0);
    if (namedColumns > kMaxChannels)
        return refuse(R::TooManyFields, R::tr("В файле больше %1 каналов").arg(kMaxChannels));

    // Line 4: the unit of each value column.
    if (!headLine(4, &failure))
        return failure;
    static const QRegularExpression unitPattern(QStringLiteral("\\[(.*)\\]"));
    QStringList dims;
    const QVector<QStringRef> units = line.splitRef(separator);
    // The units follow the time column's "[c]". Where the separator is a blank, the blank that
    // heads the line splits into two fields, and counting from the third field would give the
    // first channel the unit of the time.
    int firstUnit = kFirstValueField;
    for (int i = 0; i <= kFirstValueField && i < units.size(); ++i) {
        if (units.at(i).trimmed() == QLatin1String("[c]")) {
            firstUnit = i + 1;
            break;
        }
    }
    for (int i = firstUnit; i < units.size(); ++i) {
        if (i >= firstUnit + kMaxChannels) {
            if (!isFieldEmpty(units.at(i)))
                return refuse(R::TooManyFields,
                              R::tr("В файле больше %1 каналов").arg(kMaxChannels));
            continue;
        }
        const QRegularExpressionMatch unit = unitPattern.match(units.at(i));
        if (unit.hasMatch()) {
            const QString dim = unit.captured(1);
            dims << (dim == QStringLiteral("Ом") ? QStringLiteral("Ω") : dim);
        }
    }
    if (dims.isEmpty())
        return refuse(R::BadHead, R::tr("Это не файл измерений: нет единиц каналов в строке 4"));
    *columns = qMax(namedColumns, dims.size());
    head->start = start;
    head->separator = separator;
    head->dims = dims;
    return R::Read;
}

} // namespace

measReader::Result measReader::readHead(QIODevice *device, measTable *head, QString *errorText)
{
    lineSource lines(device);
    measTable result;
    int columns = 0;
    QString why;
    const Result r = readHeadLines(lines, nowTime, &result, &columns, &why);
    if (errorText)
        *errorText = why;
    if (r == Read)
        *head = std::move(result);
    return r;
}

namespace {

// Why the rows of a table could not be read, and on which line as the line source counts them.
struct rowsOutcome
{
    enum Failure { None, Binary, TooLong, TooWide };
    Failure failure = None;
    int line = 0;
};

// The data rows, until the input ends or a row cannot be taken. Rows of ASCII parted by an
// ASCII separator, as the export and the recorder write them, are read from their bytes; any
// other row is read as text. progress, when set, gets the position every kProgressLines lines;
// the table makes room for the rows of the total bytes after start.
rowsOutcome readRows(lineSource &lines, int columns, qint64 start, qint64 total,
                     const std::function<void(qint64)> &progress, measTable *table)
{
    const QChar separator = table->separator;
    const bool byteRows = separator.unicode() < 0x80;
    const char byteSeparator = char(separator.unicode());
    std::vector<double> byteRow(size_t(qMax(table->chCount(), 1)));
    QString line;
    rowsOutcome outcome;
    for (int count = 1;; ++count) {
        lineBytes bytes;
        const lineSource::State state = lines.next(&bytes);
        if (state == lineSource::End)
            return outcome;
        outcome.line = lines.lineNumber();
        if (state == lineSource::Binary || state == lineSource::TooLong) {
            outcome.failure =
                state == lineSource::Binary ? rowsOutcome::Binary : rowsOutcome::TooLong;
            return outcome;
        }
        if (progress && count % measReader::kProgressLines == 0)
            progress(lines.position());
        reserveRows(table, lines.position() - start, total - start);
        rowKind row = rowKind::Taken;
        if (bytes.ascii && byteRows) {
            row = takeByteRow(bytes, byteSeparator, columns, table, byteRow.data());
        } else {
            line = lines.text(bytes);
            const QVector<QStringRef> fields = line.splitRef(separator);
            row = takeRow(fields.constData(), fields.size(), columns, separator, table);
        }
        if (row == rowKind::TooWide) {
            outcome.failure = rowsOutcome::TooWide;
            return outcome;
        }
    }
}

// One part of the rows of a large file, read on a thread of its own.
struct rowsPart
{
    const char *data = nullptr;
    int size = 0;
    measTable rows;
    rowsOutcome outcome;
    int lines = 0;               // lines of the part
    std::atomic<qint64> done{0}; // bytes of the part read so far
};

// Reads a part; progress, when set, is called every kProgressLines lines.
void readPart(rowsPart *part, int columns, const std::function<void()> &progress)
{
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(part->data, part->size));
    buffer.open(QIODevice::ReadOnly);
    lineSource lines(&buffer);
    const auto advance = [part, &progress](qint64 position) {
        part->done = position;
        if (progress)
            progress();
    };
    part->outcome = readRows(lines, columns, 0, part->size, advance, &part->rows);
    part->lines = lines.lineNumber();
    part->done = part->size;
}

// Splits bytes into up to count parts that each end with a line end (the last one with the
// bytes themselves), of about the same size.
std::vector<std::pair<int, int>> splitLines(const QByteArray &bytes, int count)
{
    std::vector<std::pair<int, int>> parts;
    int from = 0;
    for (int k = 1; k <= count && from < bytes.size(); ++k) {
        int to = bytes.size();
        if (k < count) {
            const int target = qMax(from, int(qint64(bytes.size()) * k / count));
            const void *lineEnd =
                std::memchr(bytes.constData() + target, '\n', size_t(bytes.size() - target));
            if (lineEnd)
                to = int(static_cast<const char *>(lineEnd) - bytes.constData()) + 1;
        }
        parts.emplace_back(from, to);
        from = to;
    }
    return parts;
}

} // namespace

measReader::Result measReader::read(QIODevice *device, measTable *table, QString *errorText)
{
    using namespace measFile;
    const auto refuse = [&](Result result, const QString &text) {
        if (errorText)
            *errorText = text;
        return result;
    };
    const auto failed = [&](const rowsOutcome &outcome, int line) {
        switch (outcome.failure) {
        case rowsOutcome::Binary:
            return refuse(NotText, tr("Это не текстовый файл (строка %1)").arg(line));
        case rowsOutcome::TooLong:
            return refuse(TooManyFields, tr("Строка %1 слишком длинная").arg(line));
        case rowsOutcome::TooWide:
        case rowsOutcome::None:
            break;
        }
        return refuse(TooManyFields,
                      tr("В строке %1 больше полей, чем столбцов в заголовке").arg(line));
    };
    lineSource lines(device);
    measTable result;
    int columns = 0;
    QString why;
    const Result head = readHeadLines(lines, nowTime, &result, &columns, &why);
    if (head != Read)
        return refuse(head, why);

    const qint64 total = device->size();
    const qint64 rowsStart = lines.position();
    const int threads = qMin(QThread::idealThreadCount(), kMaxParts);
    const qint64 rowBytes = total - rowsStart;
    std::function<void(qint64)> progressAt;
    if (onProgress)
        progressAt = [this, total](qint64 position) { onProgress(position, total); };
    if (device->isSequential() || rowBytes < kPartedBytes || rowBytes > kMaxPartedBytes ||
        threads < 2) {
        const rowsOutcome outcome = readRows(lines, columns, rowsStart, total, progressAt, &result);
        if (outcome.failure != rowsOutcome::None)
            return failed(outcome, outcome.line);
    } else {
        // A large file is taken whole and its parts read side by side; the caller's events
        // run meanwhile as they would between lines.
        const int headLines = lines.lineNumber();
        const QByteArray rest = lines.takeRest(progressAt);
        const std::vector<std::pair<int, int>> bounds = splitLines(rest, threads);
        std::vector<std::unique_ptr<rowsPart>> parts;
        for (const auto &b : bounds) {
            parts.push_back(std::make_unique<rowsPart>());
            rowsPart *part = parts.back().get();
            part->data = rest.constData() + b.first;
            part->size = b.second - b.first;
            part->rows.start = result.start;
            part->rows.separator = result.separator;
            part->rows.dims = result.dims;
        }
        const std::function<void()> progress = [&] {
            if (!onProgress)
                return;
            qint64 done = rowsStart;
            for (const auto &part : parts)
                done += part->done;
            onProgress(qMin(done, total), total);
        };
        // The other parts go to the pool's free threads, or are read here when it has none;
        // this thread reads the first part and lets the caller's events run meanwhile.
        runSideBySide(
            int(parts.size()),
            [&](int k, bool here) {
                readPart(parts[size_t(k)].get(), columns, here ? progress : nullptr);
            },
            progress, kPartedProgressMs);
        int rows = 0;
        int line = headLines;
        for (const auto &part : parts) {
            if (part->outcome.failure != rowsOutcome::None)
                return failed(part->outcome, line + part->outcome.line);
            line += part->lines;
            rows += part->rows.rowCount();
        }
        reserveTable(&result, rows);
        for (auto &part : parts) {
            result.times += part->rows.times;
            result.values += part->rows.values;
            part->rows = measTable();
            if (onProgress)
                onProgress(total, total);
        }
    }
    *table = std::move(result);
    if (errorText)
        errorText->clear();
    return Read;
}
