/*
 * Compares the text of measurement tables with expected bytes, from whole files down to single
 * numbers. The table tests fill an in-memory source with channels of times and values, pass it
 * with a format to measExport, and check either the complete result or the rows below the four
 * head lines. The remaining tests call measWriter directly for the head, the fixed-point numbers
 * and the time texts. Random inputs come from fixed seeds, so a failing value turns up again in
 * the next run. The tests share no state and may run in any order.
 */
#include "measexport.h"
#include "meastestdata.h"
#include "measwriter.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cmath>

using meastest::channel;

// The table's bytes: head, rows, value and time texts, for export and recording alike.
class tst_measwriter : public QObject
{
    Q_OBJECT

private slots:
    void goldenThreeChannels();
    void rows_data();
    void rows();
    void tabSeparatorEndsEveryLine();
    void headNamesUnitsInWindows1251();
    void fixedTextIsQtText_data();
    void fixedTextIsQtText();
    void timeTextIsWholeSeconds_data();
    void timeTextIsWholeSeconds();
    void randomTimesAreWholeSeconds();
};

// A hand-written file: the values cover rounding up, a negative zero, an exact half (2.03125
// to four decimals) and the "--" of channels that start later or end earlier.
void tst_measwriter::goldenThreeChannels()
{
    // The first channel has the most points, so its times give the rows. At 10 s the second
    // channel still shows "--", because its first point is at 10.4 s; at 20 s it shows 100, and at
    // 30.2 s "--" again, because its last point was at 20.6 s. The third channel ends exactly at
    // 30.2 s and therefore still has a value there.
    measVectorSource src;
    src.start = QDateTime(QDate(2024, 3, 5), QTime(12, 34, 56));
    src.channels = {
        channel(QStringLiteral("°С"), {0, 10, 20, 30.2}, {21.34567, 21.5, -0.00004, 1234.56789}),
        channel(QStringLiteral("Ω"), {10.4, 20.6}, {100.0, 99.87654}),
        channel(QStringLiteral("мВ"), {0.5, 15, 30.2}, {1.5, 2.25, 2.03125}),
    };
    const QByteArray golden = meastest::readAll(QFINDTESTDATA("data/csv_three_channels.csv"));
    // Without this check an empty expectation could reach the comparisons below.
    QVERIFY(!golden.isEmpty());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.csv"));
    QString why;
    QCOMPARE(measExport::save(file, src, measFormat(), &why), measExport::Saved);
    QVERIFY(why.isEmpty());
    QCOMPARE(meastest::readAll(file), golden);
    // The table built in memory must equal the saved file byte for byte, so both ways of exporting
    // are held to one golden file.
    QCOMPARE(measExport::table(src, measFormat()), golden);
}

void tst_measwriter::rows_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("period");
    QTest::addColumn<QVector<measChannel>>("channels");
    // Expected lines below the head, without their line ends. Each one finishes with a separator,
    // also after the last value.
    QTest::addColumn<QStringList>("rows");

    const QString semi = QStringLiteral(";");
    const QString c = QStringLiteral("°С");
    // 21.3456 shows rounding at two decimals and stays whole at four; -5 shows the sign and the
    // zeros filled in after the point.
    const QVector<measChannel> one = {channel(c, {0, 10}, {21.3456, -5.0})};

    // Two decimals are the least a table gets: a choice of 0 and, in the next case, of 1 both turn
    // 21.3456 into 21.35.
    QTest::newRow("no decimals chosen gives two")
        << semi << 0 << QString() << 0 << one << QStringList{"1;0;21.35;", "2;10;-5.00;"};
    QTest::newRow("one decimal chosen gives two")
        << semi << 1 << QString() << 0 << one << QStringList{"1;0;21.35;", "2;10;-5.00;"};
    QTest::newRow("seven decimals")
        << semi << 7 << QString() << 0 << QVector<measChannel>{channel(c, {0}, {21.34567891})}
        << QStringList{"1;0;21.3456789;"};
    // The decimal comma applies to values only. The time 1.5e6 must come out as plain digits, with
    // neither a comma nor an exponent.
    QTest::newRow("decimal comma leaves the time alone")
        << semi << 4 << QStringLiteral(",") << 0
        << QVector<measChannel>{channel(c, {0, 1.5e6}, {21.3456, 22.5})}
        << QStringList{"1;0;21,3456;", "2;1500000;22,5000;"};
    QTest::newRow("decimal point choice keeps the dot")
        << semi << 4 << QStringLiteral(".") << 0 << one
        << QStringList{"1;0;21.3456;", "2;10;-5.0000;"};
    // With a comma between the fields the values need the dot, or a reader could not tell a
    // decimal comma from the end of a field.
    QTest::newRow("comma separator with the dot")
        << QStringLiteral(",") << 2 << QStringLiteral(".") << 0 << one
        << QStringList{"1,0,21.35,", "2,10,-5.00,"};
    QTest::newRow("space and colon separators")
        << QStringLiteral(" ") << 2 << QString() << 0
        << QVector<measChannel>{channel(c, {0}, {1.0}), channel(c, {0}, {2.0})}
        << QStringList{"1 0 1.00 2.00 "};

    // Readings every 10 s with a period of one minute: a point exactly 60 s after the last row
    // is skipped, the next one is written.
    QVector<double> t, v;
    // Sixteen readings from 0 to 150 s, each with its own index as value, so the value in a row
    // tells which reading was taken.
    for (int i = 0; i <= 15; ++i) {
        t << i * 10.0;
        v << i;
    }
    // The period counts from the last written row, not from a fixed grid. After the row at 0 s, 60
    // s is not yet more than a minute later, so 70 s is written; after that 130 s is skipped and
    // 140 s written. The row number counts written rows, not readings.
    QTest::newRow("period boundary")
        << semi << 2 << QString() << 1 << QVector<measChannel>{channel(c, t, v)}
        << QStringList{"1;0;0.00;", "2;70;7.00;", "3;140;14.00;"};

    // 999999.6 rounds from six digits up to seven. All of these times must stay plain digits,
    // where a general number format with six digits would switch to an exponent.
    QTest::newRow("large times") << semi << 2 << QString() << 0
                                 << QVector<measChannel>{channel(
                                        c, {86400, 999999, 999999.6, 1234567, 1.5e6},
                                        {1, 2, 3, 4, 5})}
                                 << QStringList{"1;86400;1.00;", "2;999999;2.00;",
                                                "3;1000000;3.00;", "4;1234567;4.00;",
                                                "5;1500000;5.00;"};
    QTest::newRow("times round to whole seconds")
        << semi << 2 << QString() << 0
        << QVector<measChannel>{channel(c, {0.4, 0.6, 2.5}, {1, 2, 3})}
        << QStringList{"1;0;1.00;", "2;1;2.00;", "3;3;3.00;"};

    // The second channel starts after the first row and ends before the last; the third has a
    // single point, shown only in the row of its own time.
    QTest::newRow("no value before the first and after the last point")
        << semi << 2 << QString() << 0
        << QVector<measChannel>{channel(c, {0, 10, 20, 30}, {1, 2, 3, 4}),
                                channel(c, {5, 15}, {10, 11}), channel(c, {20}, {7})}
        << QStringList{"1;0;1.00;--;--;", "2;10;2.00;10.00;--;", "3;20;3.00;--;7.00;",
                       "4;30;4.00;--;--;"};
    // The last argument puts the second channel in error. It keeps its column, filled with "--",
    // so the columns after it would not move.
    QTest::newRow("channel in error has no values")
        << semi << 2 << QString() << 0
        << QVector<measChannel>{channel(c, {0, 10}, {1, 2}), channel(c, {0, 10}, {5, 6}, true)}
        << QStringList{"1;0;1.00;--;", "2;10;2.00;--;"};
    // The first channel has no points, so the row comes from the second one; the empty channel
    // still takes up its column.
    QTest::newRow("channel without points")
        << semi << 2 << QString() << 0
        << QVector<measChannel>{channel(c, {}, {}), channel(c, {0}, {5})}
        << QStringList{"1;0;--;5.00;"};
    // The second and third channels tie with three points, and the first of the two gives the
    // times 0, 10 and 20. The other channels show their latest point at or before the row: at 10 s
    // the first still holds 1 from 0 s, and the third shows 8 from 1 s. The third channel's point
    // at 21 s comes after the last row and never appears.
    QTest::newRow("rows follow the channel with the most points")
        << semi << 2 << QString() << 0
        << QVector<measChannel>{channel(c, {0, 20}, {1, 2}), channel(c, {0, 10, 20}, {5, 6, 7}),
                                channel(c, {1, 11, 21}, {8, 9, 10})}
        << QStringList{"1;0;1.00;5.00;--;", "2;10;1.00;6.00;8.00;", "3;20;2.00;7.00;9.00;"};
    // Equal times: the value of the later point holds, as a scan from the first point finds.
    QTest::newRow("repeated times")
        << semi << 2 << QString() << 0
        << QVector<measChannel>{channel(c, {0, 10, 20}, {1, 2, 3}),
                                channel(c, {0, 10, 10}, {5, 6, 7})}
        << QStringList{"1;0;1.00;5.00;", "2;10;2.00;7.00;", "3;20;3.00;--;"};
    // Times out of order (a recorder read in between): a row only for a time after the last
    // row's, and the value a scan from the first point finds.
    QTest::newRow("times out of order")
        << semi << 2 << QString() << 0
        << QVector<measChannel>{channel(c, {0, 20, 10, 30}, {1, 2, 3, 4}),
                                channel(c, {0, 20, 10}, {5, 6, 7})}
        << QStringList{"1;0;1.00;5.00;", "2;20;3.00;--;", "3;30;4.00;--;"};
    // With no rows expected, the test still checks that the four head lines are there and nothing
    // follows them.
    QTest::newRow("no points at all")
        << semi << 2 << QString() << 0 << QVector<measChannel>{channel(c, {}, {})} << QStringList{};
}

void tst_measwriter::rows()
{
    QFETCH(QString, separator);
    QFETCH(int, decimals);
    QFETCH(QString, point);
    QFETCH(int, period);
    QFETCH(QVector<measChannel>, channels);
    QFETCH(QStringList, rows);

    measFormat format;
    format.separator = separator;
    format.decimals = decimals;
    format.decimalPoint = point;
    format.period = period;
    measVectorSource src;
    src.start = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    src.channels = channels;

    const QByteArray table = measExport::table(src, format);
    QVERIFY2(table.endsWith("\r\n"), table.constData());
    const QList<QByteArray> lines = meastest::lines(table);
    QCOMPARE(lines.size(), 4 + rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(QString::fromLatin1(lines.at(4 + i)), rows.at(i));
    QCOMPARE(table.count("\r\n"), 4 + rows.size());
    // The same count as for the full line ends proves that no line feed stands without its
    // carriage return.
    QCOMPARE(table.count('\n'), 4 + rows.size());
}

void tst_measwriter::tabSeparatorEndsEveryLine()
{
    measFormat format;
    format.separator = QStringLiteral("\t");
    format.decimals = 2;
    measVectorSource src;
    src.start = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 1));
    src.channels = {channel(QStringLiteral("мВ"), {0, 5}, {1.0, 2.0}),
                    channel(QStringLiteral("мВ"), {2}, {3.0})};
    // The blank second line carries no separator, while all other lines end with one. The second
    // channel's only point, at 2 s, lies between the rows at 0 and 5 s, so it appears in neither:
    // the first row is before it and the second after it.
    const QByteArray expected =
        QTextCodec::codecForName("Windows-1251")
            ->fromUnicode(QStringLiteral("Начало измерений. Дата 31.12.2024 "
                                         "Время 23:59:01\t\r\n"
                                         "\r\n"
                                         "№\tdT\tКанал 1\tКанал 2\t\r\n"
                                         " \t[c]\t[мВ]\t[мВ]\t\r\n"
                                         "1\t0\t1.00\t--\t\r\n"
                                         "2\t5\t2.00\t--\t\r\n"));
    QCOMPARE(measExport::table(src, format), expected);
}

void tst_measwriter::headNamesUnitsInWindows1251()
{
    const measWriter writer;
    const QByteArray head =
        writer.head(QDateTime(QDate(2023, 7, 8), QTime(9, 0, 0)),
                    {QStringLiteral("Ω"), QStringLiteral("°С"), QStringLiteral("кОм/м")});
    // "Ом" is C0 EC, "°" B0, Cyrillic "С" D1, "№" B9.
    QCOMPARE(meastest::lines(head).at(3),
             QByteArray(" ;[c];[\xCE\xEC];[\xB0\xD1];[\xEA\xCE\xEC/\xEC];"));
    QCOMPARE(meastest::lines(head).at(2),
             QByteArray(
                 "\xB9;dT;\xCA\xE0\xED\xE0\xEB 1;\xCA\xE0\xED\xE0\xEB 2;\xCA\xE0\xED\xE0\xEB 3;"));
    QCOMPARE(meastest::lines(head).at(1), QByteArray());
    QVERIFY(meastest::lines(head).at(0).endsWith(" 08.07.2023 \xC2\xF0\xE5\xEC\xFF 09:00:00;"));
    // Windows-1251 has no ohm sign, so the unit is spelled out in Cyrillic letters that the code
    // page has; a unit it can hold stays as it is.
    QCOMPARE(measWriter::unitText(QStringLiteral("Ω")), QStringLiteral("Ом"));
    QCOMPARE(measWriter::unitText(QStringLiteral("мВ")), QStringLiteral("мВ"));
}

void tst_measwriter::fixedTextIsQtText_data()
{
    QTest::addColumn<int>("decimals");
    for (int d = 0; d <= 9; ++d)
        QTest::newRow(qPrintable(QString::number(d))) << d;
}

// The fast conversion against Qt's own over ordinary readings, exact halves, carries and the
// values around zero.
void tst_measwriter::fixedTextIsQtText()
{
    QFETCH(int, decimals);
    // The seed differs with the number of decimals, so each run gets other values, yet the same
    // ones every time.
    QRandomGenerator random(1234 + decimals);
    // 0.125 is an exact half at two decimals, while 9.995 has no exact binary form and is stored
    // slightly off the half. 99.5 without decimals can gain a digit, and -1e-9 tests the sign of a
    // value that rounds to zero.
    QVector<double> values = {0.0,   -0.0,    0.5,      -0.5,    1.5,       2.5,
                              0.125, -0.125,  9.995,    -9.995,  99.5,      999.9995,
                              1e-9,  -1e-9,   1e14,     -1e14,   1e15,      123456789012345.6,
                              1e300, 0.03125, -0.03125, 0.00005, 1234.56789};
    for (int i = 0; i < 20000; ++i) {
        // The exponent runs from -6 to 7, as the upper bound is excluded, which gives readings of
        // either sign up to 5 million in size.
        values << (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-6, 8));
        // Multiples of a small power of two: halves at every number of decimals.
        values << std::ldexp(double(random.bounded(-100000, 100000)), -random.bounded(0, 12));
    }
    for (double v : qAsConst(values)) {
        QByteArray fast;
        // The conversion appends to the buffer, so each value needs a fresh one for the comparison
        // to see its text alone.
        measWriter::appendFixed(&fast, v, decimals);
        QCOMPARE(QString::fromLatin1(fast), QString::number(v, 'f', decimals));
    }
}

void tst_measwriter::timeTextIsWholeSeconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    // A negative zero must not leave a minus sign in the time column.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("below a half") << 0.49 << "0";
    QTest::newRow("a half rounds up") << 0.5 << "1";
    QTest::newRow("59.5") << 59.5 << "60";
    QTest::newRow("a day") << 86400.0 << "86400";
    QTest::newRow("last six digits") << 999999.0 << "999999";
    QTest::newRow("just below a million") << 999999.49 << "999999";
    QTest::newRow("rounds to a million") << 999999.5 << "1000000";
    QTest::newRow("a million") << 1e6 << "1000000";
    QTest::newRow("a million and one") << 1000001.0 << "1000001";
    QTest::newRow("a million and a half") << 1.5e6 << "1500000";
    QTest::newRow("seven digits") << 1234567.0 << "1234567";
    QTest::newRow("eight digits") << 99999900.0 << "99999900";
    // This time does not fit into 32 bits, so a conversion through a 32-bit integer would fail
    // here.
    QTest::newRow("a thousand years") << 3.2e10 << "32000000000";
    // Halves round away from zero on both sides: 0.5 gives 1 and -3.5 gives -4.
    QTest::newRow("before the start") << -3.5 << "-4";
}

void tst_measwriter::timeTextIsWholeSeconds()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(measWriter::timeText(seconds), text);
}

void tst_measwriter::randomTimesAreWholeSeconds()
{
    QRandomGenerator random(99);
    for (int i = 0; i < 20000; ++i) {
        // Choosing the power of ten first spreads the times over all lengths from below one second
        // up to ten digits; a plain random number up to 1e10 would hardly ever give a short one.
        const double t = random.generateDouble() * std::pow(10.0, random.bounded(0, 11));
        // llround also rounds halves away from zero, which is the rule the fixed cases above
        // expect.
        QCOMPARE(measWriter::timeText(t), QString::number(qint64(std::llround(t))));
    }
}

QTEST_GUILESS_MAIN(tst_measwriter)
#include "tst_measwriter.moc"
