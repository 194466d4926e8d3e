// Unit texts in measurement files: which texts a user may type, and a head line that a unit can
// never split.

#include "measformat.h"
#include "measreader.h"
#include "meastable.h"
#include "measunit.h"
#include "measwriter.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_measunit : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot whose name ends in _data to fill a table, then runs the slot of the
    // plain name once for each row of it.
    void allowed_data();
    void allowed();
    void headKeepsItsColumns_data();
    void headKeepsItsColumns();
};

void tst_measunit::allowed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("cyrillic") << "мм" << true;
    // Blanks at either end are accepted, while the same blank between two letters is refused
    // further down, so the position of a blank decides, not its presence.
    QTest::newRow("blanks around") << "  K  " << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("brackets and degrees") << "°[C]" << true;
    QTest::newRow("semicolon") << "г;л" << false;
    QTest::newRow("comma") << "1,5" << false;
    QTest::newRow("colon") << "a:b" << false;
    QTest::newRow("blank inside") << "м м" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("line end") << "a\r\nb" << false;
    QTest::newRow("control") << QString("a") + QChar(0x07) << false;
}

void tst_measunit::allowed()
{
    QFETCH(QString, text);
    QFETCH(bool, allowed);
    QCOMPARE(measUnit::isAllowed(text), allowed);
}

void tst_measunit::headKeepsItsColumns_data()
{
    QTest::addColumn<QString>("separator");
    QTest::newRow("semicolon") << ";";
    QTest::newRow("tab") << "\t";
    QTest::newRow("comma") << ",";
    QTest::newRow("colon") << ":";
}

void tst_measunit::headKeepsItsColumns()
{
    // Units as an older version could store them: every separator a file may use.
    QFETCH(QString, separator);
    measFormat format;
    format.separator = separator;
    const measWriter writer(format);
    // Between them these texts hold each of the four separators tried, so in every run at least
    // one unit would add a column if it went into the head unchanged.
    const QStringList dims{QStringLiteral("г;л"), QStringLiteral("a\tb"), QStringLiteral("Ω"),
                           QStringLiteral("x,y:z w")};
    QByteArray file = writer.head(QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0)), dims);
    QByteArray row;
    writer.addNumber(&row, 1);
    writer.addTime(&row, 0.0);
    for (const double v : {1.0, 2.0, 3.0, 4.0})
        writer.addValue(&row, v);
    writer.endRow(&row);
    file += row;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("units.csv"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    // Closing flushes the buffered bytes, which the reader needs because it opens the file by its
    // path.
    out.close();
    measTable table;
    QCOMPARE(measReader().readFile(path, &table), measReader::Read);
    // The expected names are the same for every separator: each separator and the inner blank come
    // back as an underscore, also those the current file does not use. The ohm sign must survive
    // the round trip.
    QCOMPARE(table.dims, QStringList({"г_л", "a_b", "Ω", "x_y_z_w"}));
    // The fourth value has to be found under the fourth unit.
    QCOMPARE(table.value(0, 3), 4.0);
}

QTEST_MAIN(tst_measunit)
#include "tst_measunit.moc"
