// The characteristic file codec: kind codes, number texts, line counts, table lines, the name by
// position, the bytes written, and writes that fail.

#include "featurefile.h"
#include "featuretav8.h"
#include "fsizelimit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

// Ends the last line too, as the writer does. With "\n" as the end it builds the variant that the
// reader must also accept.
QByteArray lines(const QStringList &l, const char *end = "\r\n")
{
    QByteArray out;
    for (const QString &s : l)
        out += s.toUtf8() + end;
    return out;
}

// Gives 2 + pairs lines: the file code of a table, the name and one "T E" line per pair. Two pairs
// give "2", "tc", "100 0.5", "200 1".
QStringList tableFile(int pairs)
{
    QStringList l{"2", "tc"};
    for (int k = 0; k < pairs; ++k)
        l << QString("%1 %2").arg(100 * (k + 1)).arg(0.5 * (k + 1));
    return l;
}

// Gives 2 + values lines for the kinds that keep one number per line. The values count up from 1,
// so "0" occurs just as the polynomial's code and "5" just as the fifth value; the replacements in
// lineCounts_data depend on that.
QStringList valueLines(int code, int values)
{
    QStringList l{QString::number(code), "name"};
    for (int i = 0; i < values; ++i)
        l << QString::number(i + 1);
    return l;
}

// The marker for a file that can't be opened differs from an empty result, so a lost file isn't
// taken for an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class tst_featureFile : public QObject
{
    Q_OBJECT

private slots:
    void kindCodes();
    void numberTexts_data();
    void numberTexts();
    void lineCounts_data();
    void lineCounts();
    void tableLines_data();
    void tableLines();
    void nameByPosition_data();
    void nameByPosition();
    void bytesWritten();
    void formatRefusesWhatIsNoNumber();
    void oversizedFileIsRefused();
    void failedWriteKeepsTheOldFile();
};

void tst_featureFile::kindCodes()
{
    // File code -> editor kind: the table and ITS-90 are swapped.
    const int kinds[4] = {featureTAV8::featurePolynom, featureTAV8::featureCVD,
                          featureTAV8::featureTable, featureTAV8::featureITS90};
    // Checks both directions with one table, so the two functions can't drift apart.
    for (int code = 0; code < 4; ++code) {
        QCOMPARE(featureFile::kindOfCode(code), kinds[code]);
        QCOMPARE(featureFile::codeOfKind(kinds[code]), code);
    }
    QCOMPARE(featureFile::kindOfCode(4), -1);
    QCOMPARE(featureFile::kindOfCode(-1), -1);
    QCOMPARE(featureFile::codeOfKind(4), -1);
}

void tst_featureFile::numberTexts_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text"); // empty: only the exact read-back is checked
    // The rows with a text pin the short form: plain decimals near one, an exponent for very small
    // and large values, and no digits left over from the conversion to float. The others have no
    // short decimal form or lie at the ends of the float range.
    QTest::newRow("0") << 0.0f << "0";
    QTest::newRow("419.527") << 419.527f << "419.527";
    QTest::newRow("0.0039083") << 0.0039083f << "0.0039083";
    QTest::newRow("-5.775e-07") << -5.775e-07f << "-5.775e-07";
    QTest::newRow("2.5e+06") << 2.5e+06f << "2.5e+06";
    QTest::newRow("1/3") << 1.0f / 3.0f << "";
    QTest::newRow("Pt100 C9") << -4.61982e-17f << "";
    QTest::newRow("float max") << std::numeric_limits<float>::max() << "";
    QTest::newRow("smallest normal") << std::numeric_limits<float>::min() << "";
    QTest::newRow("1234567.9") << 1234567.9f << "";
}

void tst_featureFile::numberTexts()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    const QString written = featureFile::numberText(value);
    if (!text.isEmpty())
        QCOMPARE(written, text);
    bool ok = false;
    QCOMPARE(written.toFloat(&ok), value);
    QVERIFY(ok);
    // The decimal sign must be a point whatever the locale, since the text goes into a file that
    // other programs may read.
    QVERIFY(!written.contains(','));
    // And through the file: format, parse, the editor's parser.
    QByteArray bytes;
    // A polynomial takes ten values, so nine zeros fill up the list behind the value under test.
    QVERIFY(featureFile::format(featureTAV8::featurePolynom, "n",
                                QStringList(written) << QVector<QString>(9, "0").toList(), &bytes));
    featureFile::Content content;
    QVERIFY(featureFile::parse(bytes, &content));
    QCOMPARE(bFloat::str2Float(content.values.at(0)), value);
}

// The count includes the code and name lines. A table takes 2 to 56 pairs, so 4 to 58 lines; a
// polynomial and ITS-90 take exactly 12 and CVD exactly 8. The rows stand on both sides of these
// limits where the kind has them.
void tst_featureFile::lineCounts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind"); // -1: refused
    QTest::newRow("table 3 lines") << lines(tableFile(1)) << -1;
    QTest::newRow("table 4 lines") << lines(tableFile(2)) << int(featureTAV8::featureTable);
    QTest::newRow("table 58 lines") << lines(tableFile(56)) << int(featureTAV8::featureTable);
    QTest::newRow("table 59 lines") << lines(tableFile(57)) << -1;
    QTest::newRow("polynomial 11") << lines(valueLines(0, 9)) << -1;
    QTest::newRow("polynomial 12") << lines(valueLines(0, 10)) << int(featureTAV8::featurePolynom);
    QTest::newRow("polynomial 13") << lines(valueLines(0, 11)) << -1;
    QTest::newRow("cvd 8") << lines(valueLines(1, 6)) << int(featureTAV8::featureCVD);
    QTest::newRow("cvd 9") << lines(valueLines(1, 7)) << -1;
    QTest::newRow("its90 12") << lines(valueLines(3, 10)) << int(featureTAV8::featureITS90);
    QTest::newRow("LF only") << lines(valueLines(0, 10), "\n") << int(featureTAV8::featurePolynom);
    // The pattern hits just the fifth value and puts blank lines before it. They are skipped and
    // not counted, or the file would have more than 12 lines and be refused.
    QTest::newRow("blank lines between values")
        << lines(QStringList(valueLines(0, 10))
                     .replaceInStrings(QRegularExpression("^5$"), "\r\n\r\n5"))
        << int(featureTAV8::featurePolynom);
    // One of the trailing lines holds a space, so a line of blanks has to count as blank too.
    QTest::newRow("trailing blank lines") << lines(valueLines(0, 10)) + "\r\n \r\n\r\n"
                                          << int(featureTAV8::featurePolynom);
    QTest::newRow("code not a number")
        << lines(QStringList(valueLines(0, 10)).replaceInStrings(QRegularExpression("^0$"), "x"))
        << -1;
    QTest::newRow("code 4") << lines(valueLines(4, 10)) << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("blank only") << QByteArray("\r\n  \r\n\r\n") << -1;
}

void tst_featureFile::lineCounts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    featureFile::Content content;
    // A refused file must leave the caller's content alone, so that a failed load can't half
    // overwrite what was there. The name serves as the sign of that.
    content.name = "untouched";
    QCOMPARE(featureFile::parse(bytes, &content), kind >= 0);
    if (kind < 0) {
        QCOMPARE(content.name, QString("untouched"));
        return;
    }
    QCOMPARE(content.kind, kind);
    QCOMPARE(content.name, QString(kind == featureTAV8::featureTable ? "tc" : "name"));
}

// Empty t and u mean that the line was not taken as a pair. The file itself is still accepted.
void tst_featureFile::tableLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("t");
    QTest::addColumn<QString>("u");
    QTest::newRow("one space") << "300 2.3199"
                               << "300"
                               << "2.3199";
    QTest::newRow("several spaces") << "300     2.3199"
                                    << "300"
                                    << "2.3199";
    QTest::newRow("spaces around") << "   300 2.3199   "
                                   << "300"
                                   << "2.3199";
    // The space is the only separator; a tab leaves one unreadable piece.
    QTest::newRow("tab") << "300\t2.3199"
                         << ""
                         << "";
    QTest::newRow("three numbers") << "300 2.3199 5"
                                   << ""
                                   << "";
    QTest::newRow("one number") << "300"
                                << ""
                                << "";
    // Zero is a valid reading and has to stay apart from an empty cell.
    QTest::newRow("zeros") << "0 0"
                           << "0"
                           << "0";
}

void tst_featureFile::tableLines()
{
    QFETCH(QString, line);
    QFETCH(QString, t);
    QFETCH(QString, u);
    featureFile::Content content;
    // The good pair comes first, so the line under test is the fourth one, the least a table
    // needs. A line that can't be read still counts as a line, otherwise parse would refuse the
    // file.
    QVERIFY(featureFile::parse(lines({"2", "tc", "100 0.645", line}), &content));
    // A table comes back as 112 cells whatever its length: 56 temperatures, then 56 EMFs. Pair k
    // sits at k and 56 + k, so the second line lands at 1 and 57, and a bad line leaves its own
    // place empty without moving the others.
    QCOMPARE(content.values.size(), 112);
    QCOMPARE(content.values.at(0), QString("100"));
    QCOMPARE(content.values.at(56), QString("0.645"));
    QCOMPARE(content.values.at(1), t);
    QCOMPARE(content.values.at(57), u);
    QCOMPARE(content.values.at(2), QString());
    QCOMPARE(content.values.at(111), QString());
}

void tst_featureFile::nameByPosition_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("polynomial") << int(featureTAV8::featurePolynom)
                                << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    QTest::newRow("table") << int(featureTAV8::featureTable)
                           << QStringList{"100", "0.645", "200", "1.441", "300", "2.323"};
}

void tst_featureFile::nameByPosition()
{
    QFETCH(int, kind);
    QFETCH(QStringList, values);
    // An empty name is an empty line 2: it neither shifts the values nor loses a line.
    QByteArray bytes;
    QVERIFY(featureFile::format(kind, QString(), values, &bytes));
    // The end of the code line followed directly by the end of the empty name line.
    QVERIFY(bytes.contains("\r\n\r\n"));
    featureFile::Content content;
    QVERIFY(featureFile::parse(bytes, &content));
    QCOMPARE(content.kind, kind);
    QCOMPARE(content.name, QString());
    if (kind == featureTAV8::featureTable) {
        // format takes the pairs interleaved as T, E, T, E, while parse returns the two halves
        // separately, so a table can't be compared with its input list directly as the other kinds
        // are.
        QCOMPARE(content.values.mid(0, 3), (QStringList{"100", "200", "300"}));
        QCOMPARE(content.values.mid(56, 3), (QStringList{"0.645", "1.441", "2.323"}));
    } else {
        QCOMPARE(content.values, values);
    }
}

void tst_featureFile::bytesWritten()
{
    QByteArray bytes;
    // The dash in the fifth value becomes 0 and the decimal comma in "8,5" becomes a point, so the
    // file holds plain numbers in the right number of lines.
    QVERIFY(featureFile::format(featureTAV8::featureITS90, "Тест Pt",
                                {"25.5", "1", "2", "3", "-", "4", "5", "6", "7", "8,5"}, &bytes));
    // CR LF after every line, the last one included; the name in Windows-1251.
    QCOMPARE(bytes, QByteArray("3\r\n\xD2\xE5\xF1\xF2 Pt\r\n25.5\r\n1\r\n2\r\n3\r\n0\r\n4\r\n5\r\n"
                               "6\r\n7\r\n8.5\r\n"));
    // Two values go on one line with a single space between them, so four values give two lines
    // after the name.
    QVERIFY(featureFile::format(featureTAV8::featureTable, "tc", {"300", "2.3199", "400", "3,2596"},
                                &bytes));
    QCOMPARE(bytes, QByteArray("2\r\ntc\r\n300 2.3199\r\n400 3.2596\r\n"));
    // Empty cells are written as 0; leaving them out would change the line count that the reader
    // checks.
    QVERIFY(featureFile::format(featureTAV8::featurePolynom, "p",
                                {"0.0039083", "", "", "", "", "", "", "", "", ""}, &bytes));
    QVERIFY(bytes.startsWith("0\r\np\r\n0.0039083\r\n0\r\n"));
    QCOMPARE(bytes.count("\r\n"), 12);
    // Equal counts of CR LF and of LF show that no line ends with a bare LF. Twelve is the code,
    // the name and ten values.
    QCOMPARE(bytes.count('\n'), 12);
}

// Three different refusals: a number with a unit behind it, a table with a temperature that has no
// EMF, and a kind that doesn't exist. The output has to keep its former bytes in all three.
void tst_featureFile::formatRefusesWhatIsNoNumber()
{
    QByteArray bytes = "kept";
    QVERIFY(!featureFile::format(featureTAV8::featurePolynom, "p",
                                 {"1", "10.5 мВ", "", "", "", "", "", "", "", ""}, &bytes));
    QVERIFY(!featureFile::format(featureTAV8::featureTable, "t", {"1", "2", "3"}, &bytes));
    QVERIFY(!featureFile::format(7, "x", {"1"}, &bytes));
    QCOMPARE(bytes, QByteArray("kept"));
}

void tst_featureFile::oversizedFileIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.dat");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(lines(valueLines(0, 10)));
    // Trailing blank lines are harmless to parse, so this content would pass by its lines. It is
    // longer than the limit by the size of the real content, and so the size is what refuses it.
    f.write(QByteArray(int(featureFile::kMaxFileBytes), '\n'));
    f.close();
    featureFile::Content content;
    QVERIFY(!featureFile::read(path, &content));
    QVERIFY(!featureFile::read(dir.filePath("missing.dat"), &content));
    // The same content without the flood of blank lines reads.
    QVERIFY(f.resize(lines(valueLines(0, 10)).size() + 100));
    QVERIFY(featureFile::read(path, &content));
}

void tst_featureFile::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.dat");
    const QByteArray old = lines(valueLines(0, 10));
    QVERIFY(featureFile::write(path, old));
    QCOMPARE(readAll(path), old);

    QByteArray bigger;
    QStringList pairs;
    // 56 pairs are the longest table and take at least 9 bytes each, over 500 in all, so this
    // content can't be written under the limit set below.
    for (int k = 1; k <= 56; ++k)
        pairs << QString::number(10 * k) << QString::number(0.01 * k);
    QVERIFY(featureFile::format(featureTAV8::featureTable, "tc", pairs, &bigger));
    {
        // The block ends the limit object's life before the checks that follow.
        fsizeLimit limit(200);
        // Makes sure that the limit took hold; without it the write would succeed and the next
        // check would fail for a misleading reason.
        QVERIFY(limit.isActive());
        QVERIFY(!featureFile::write(path, bigger));
    }
    QCOMPARE(readAll(path), old);
    // The directory must hold the old file alone, so a failed write has to clear away whatever it
    // began under another name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.dat"});
    // A path whose directory doesn't exist has to be reported as a failure too.
    QVERIFY(!featureFile::write(dir.filePath("no/such/dir/x.dat"), old));
}

QTEST_GUILESS_MAIN(tst_featureFile)
#include "tst_featurefile.moc"
