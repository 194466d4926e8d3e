#include "measreader.h"

#include "measformat.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// Lines of the file one at a time, without their line end, each checked for control bytes.
class lineSource
{
public:
    enum State { Line, End, Binary, TooLong };

    explicit lineSource(QIODevice *input)
        : device(input), codec(QTextCodec::codecForName("Windows-1251")),
          buffer(measReader::kMaxLineBytes + 2, '\0')
    {
    }

    State next(QString *line)
    {
        if (device->atEnd())
            return End;
        qint64 n = device->readLine(buffer.data(), buffer.size());
        ++number;
        if (n < 0)
            return End;
        if (n > 0 && buffer.at(n - 1) == '\n')
            --n;
        else if (!device->atEnd())
            return TooLong;
        if (n > 0 && buffer.at(n - 1) == '\r')
            --n;
        bool ascii = true;
        for (qint64 i = 0; i < n; ++i) {
            const uchar u = uchar(buffer.at(i));
            if ((u < 0x20 && u != '\t' && u != '\r') || u == 0x7F)
                return Binary;
            ascii = ascii && u < 0x80;
        }
        // The code page maps ASCII to itself: rows of numbers skip the converter.
        if (ascii)
            *line = QString::fromLatin1(buffer.constData(), int(n));
        else
            *line = codec->toUnicode(buffer.constData(), int(n));
        return Line;
    }

    int lineNumber() const { return number; }

private:
    QIODevice *device;
    QTextCodec *codec;
    QByteArray buffer; // one line at a time, reused
    int number = 0;
};

bool isFieldEmpty(const QStringRef &field)
{
    return field.trimmed().isEmpty();
}

// A number as the table holds it; the text of a non-finite value counts as no number. Plain
// numbers are converted straight from their characters; anything else (blanks, a sign the
// quick path does not take, long texts) goes through QString's own conversion.
bool toNumber(const QStringRef &field, double *value)
{
    constexpr int kQuickChars = 32;
    const int n = field.size();
    if (n > 0 && n <= kQuickChars) {
        char text[kQuickChars];
        bool plain = true;
        for (int i = 0; i < n && plain; ++i) {
            const ushort u = field.at(i).unicode();
            plain = u < 0x80;
            text[i] = char(u);
        }
        if (plain) {
            double v = 0.0;
            const std::from_chars_result r = std::from_chars(text, text + n, v);
            if (r.ec == std::errc() && r.ptr == text + n && std::isfinite(v)) {
                *value = v;
                return true;
            }
        }
    }
    bool ok = false;
    *value = field.toDouble(&ok);
    return ok && std::isfinite(*value);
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

measReader::Result measReader::read(QIODevice *device, measTable *table, QString *errorText)
{
    using namespace measFile;
    const auto refuse = [&](Result result, const QString &text) {
        if (errorText)
            *errorText = text;
        return result;
    };
    lineSource lines(device);
    QString line;
    measTable result;
    int columns = 0;
    QString why;
    const Result head = readHeadLines(lines, nowTime, &result, &columns, &why);
    if (head != Read)
        return refuse(head, why);

    // Data rows.
    const QChar separator = result.separator;
    const int chCount = result.chCount();
    const qint64 total = device->size();
    for (int count = 1;; ++count) {
        const lineSource::State state = lines.next(&line);
        if (state == lineSource::End)
            break;
        if (state == lineSource::Binary)
            return refuse(NotText, tr("Это не текстовый файл (строка %1)").arg(lines.lineNumber()));
        if (state == lineSource::TooLong)
            return refuse(TooManyFields, tr("Строка %1 слишком длинная").arg(lines.lineNumber()));
        if (onProgress && count % kProgressLines == 0)
            onProgress(device->pos(), total);
        const QVector<QStringRef> fields = line.splitRef(separator);
        for (int i = kFirstValueField + columns; i < fields.size(); ++i) {
            if (!isFieldEmpty(fields.at(i)))
                return refuse(TooManyFields,
                              tr("В строке %1 больше полей, чем столбцов в заголовке")
                                  .arg(lines.lineNumber()));
        }
        double time = 0.0;
        if (fields.size() <= kFirstValueField || !toNumber(fields.at(1), &time))
            continue;
        result.times.append(time);
        for (int c = 0; c < chCount; ++c) {
            const int i = kFirstValueField + c;
            double value = std::numeric_limits<double>::quiet_NaN();
            if (i >= fields.size() || !toValue(fields.at(i), separator, &value))
                value = std::numeric_limits<double>::quiet_NaN();
            result.values.append(value);
        }
    }
    *table = std::move(result);
    if (errorText)
        errorText->clear();
    return Read;
}
