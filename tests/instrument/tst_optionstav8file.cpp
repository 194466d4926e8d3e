/*
 * Checks how an optionsTAV8 image is saved to and loaded from its settings file, a cp1251 text
 * with one value per line and CRLF line ends. Tests fill an image, save it into a temporary
 * directory and then compare the lines, or load the file into another image and compare the
 * encoded blocks. Others load prepared files from the test data directory. Two rules run through
 * the failure tests: a refused load leaves the image unchanged, and a refused save leaves the
 * target file as it was, or absent if there was none.
 */
#include "cp1251.h"
#include "fsizelimit.h"
#include "imagefixture.h"
#include "optionstav8.h"
#include "signalrecorder.h"
#include "testcommon.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using fixture::take;
using testcommon::hex;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison of
// two reads proves something only when the saves before it were checked.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True means that write() took every byte. The file is closed when f goes out of scope, so the
// contents are in place for whatever the caller opens next.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Expects text that ends in CRLF: split() then leaves an empty last element, which is removed.
// Without the final line end the last real line would be lost, so pass it canonical files, not the
// edited ones.
QStringList fileLines(const QByteArray &bytes)
{
    QStringList lines = cp1251::decode(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the final line end
    return lines;
}

// Every block of an image, its name and its identity flags.
QByteArray state(const optionsTAV8 &o)
{
    return take(o.getData()) + take(o.getRefData(true)) + take(o.getRefShiftData()) +
           take(o.getIdentData()) + o.devName.toUtf8() + char('0' + o.identified) +
           char('0' + o.identPending);
}

QString dataFile(const char *name)
{
    return QStringLiteral(TAV8_TEST_DATA "/") + QLatin1String(name);
}

// Root passes every permission check; drop the override for a while so that a read-only
// directory really is read-only for this process.
class NoPermissionOverride
{
public:
    // Process id 0 in the header means the calling thread, and interface version 3 needs two data
    // words, hence the arrays of two. Only the effective bit is cleared. The permitted one stays,
    // which is what lets the destructor raise it again. If capget fails, dropped stays false and
    // nothing is restored.
    NoPermissionOverride()
    {
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        dropped = syscall(SYS_capset, &header, reduced) == 0;
    }
    // Puts the saved sets back only after a successful drop; otherwise saved may hold nothing but
    // zeros, and writing those would take away every capability.
    ~NoPermissionOverride()
    {
        if (dropped)
            syscall(SYS_capset, &header, saved);
    }

private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    bool dropped = false;
};

} // namespace

class tst_optionsTAV8File : public QObject
{
    Q_OBJECT
private:
    // One directory serves all tests and is deleted with the test object. Rows of a test that use
    // a fixed file name therefore meet the file of the row before.
    QTemporaryDir tmp;

    QString path(const QString &name) const { return tmp.filePath(name); }

private slots:
    // For 8 channels the type line has index 50 + 73 * 8 = 634, and 656 lines is the plain file.
    // Type 34 adds 9 lines, one cold junction line per channel and the short circuit line; the
    // rev.4 type adds 40 more, a mark, the code, the name and 37 shifts, which makes 705. With 16
    // channels the same sums give 1265 and 1305.
    void roundTrip_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<int>("lines");
        QTest::newRow("17") << 17u << 656;
        QTest::newRow("0x0960AA0F") << 0x0960AA0Fu << 1305;
        QTest::newRow("1") << 1u << 656;
        QTest::newRow("34") << 34u << 665;
        QTest::newRow("0x0950AA0F") << 0x0950AA0Fu << 705;
        QTest::newRow("65") << 65u << 1265;
    }

    // Saves a filled image, loads it into a fresh one and compares the encoded blocks, then saves
    // again and compares the bytes. The port name passed to saveToFile() has no effect on the
    // contents: the first line is COM1 here, and the second save, with an empty name, gives the
    // same file.
    void roundTrip()
    {
        QFETCH(uint, type);
        QFETCH(int, lines);
        optionsTAV8 source;
        fixture::fillImage(source, type, true);
        const QString file = path(QStringLiteral("round_%1.ust").arg(type));
        QVERIFY(source.saveToFile(file, QStringLiteral("/dev/ttyUSB3")));

        const QByteArray bytes = readAll(file);
        QVERIFY(bytes.endsWith("\r\n"));
        QCOMPARE(bytes.count("\r\n"), lines);
        QCOMPARE(bytes.count('\n'), lines); // no line ends in a bare LF
        QVERIFY(bytes.startsWith("COM1\r\n"));
        QVERIFY(bytes.contains("\r\n\xC2\xEA\xEB\r\n"));               // "Вкл"
        QVERIFY(bytes.contains("\r\n\xC4\xE0\xF2\xF7\xE8\xEA 0\r\n")); // "Датчик 0"

        optionsTAV8 fresh;
        signalRecorder log(&fresh);
        QVERIFY(fresh.loadFromFile(file));
        QCOMPARE(fresh.devType, type);
        QCOMPARE(hex(take(fresh.getData())), hex(take(source.getData())));
        QCOMPARE(take(fresh.getRefData(true)), take(source.getRefData(true)));
        for (int c = 0; c < source.getDevChCount(); ++c) {
            QCOMPARE(fresh.getCh(uchar(c)).dimCust, source.getCh(uchar(c)).dimCust);
            QCOMPARE(fresh.features[c]->getRatio(), source.features[c]->getRatio());
        }
        // Older types have no lines for the shifts or the device name, so these are compared for
        // rev.4 only.
        if (source.getDevRev()) {
            QCOMPARE(take(fresh.getRefShiftData()), take(source.getRefShiftData()));
            QCOMPARE(take(fresh.getIdentData()), take(source.getIdentData())); // type and name
        }
        // The file carries no serial number; a fresh image takes the type and waits.
        QCOMPARE(fresh.devNumber, ushort(0));
        QVERIFY(fresh.identPending);
        QVERIFY(!log.log.contains("onIdentApply"));
        QVERIFY(log.log.contains("onChChange(0)"));

        // Saved again, the file is the same byte for byte.
        const QString again = path(QStringLiteral("again_%1.ust").arg(type));
        QVERIFY(fresh.saveToFile(again, QString()));
        QCOMPARE(readAll(again), bytes);
    }

    // Pins single lines by index, so that a change of order or number format shows up even if
    // saving and loading still agree with each other. For n channels the first 9 lines are
    // general, then come 5 lines per channel, n names and 56 lines per characteristic.
    void layout()
    {
        optionsTAV8 o;
        fixture::fillImage(o, 0x0960AA0F, true);
        const QString file = path(QStringLiteral("layout.ust"));
        QVERIFY(o.saveToFile(file, QString()));
        const QStringList lines = fileLines(readAll(file));
        const int n = 16;
        QCOMPARE(lines.size(), 1305);
        QCOMPARE(lines.at(1), u("75.12300"));
        QCOMPARE(lines.at(5), u("300.50000"));
        QCOMPARE(lines.mid(6, 3), QStringList({"1", "1", "2"}));
        // Channel 1: off, "°C", current index 1, resistor 2 + 1, thermometer list entry 5.
        QCOMPARE(lines.mid(9 + 5, 5),
                 QStringList({u("Выкл"), u("°C"), u("2 [0.2mA]"), u("Rr 3"), u("26")}));
        QCOMPARE(lines.at(9 + 5 * 3 + 1), u("Ом")); // quantity 17 is written as ohms
        QCOMPARE(lines.at(9 + 5 * n + 2), u("Датчик 2"));
        // Characteristic 3 is a thermocouple table: T x 10 in 5 columns, U x 10000 in 6.
        const int table = 9 + 6 * n + 56 * 3;
        // -200.5 and -5.8912 become -2005 and -58912 and stand side by side without a separator,
        // so the reader has to split by column. The 56 lines are always filled; a shorter table
        // repeats its last pair down to the end.
        QCOMPARE(lines.mid(table, 7),
                 QStringList({"-2005-58912", "    0     0", "  250 10000", " 1001 42789",
                              " 4205172431", "10642424000", "10642424000"}));
        QCOMPARE(lines.at(table + 55), u("10642424000"));
        QCOMPARE(lines.mid(9 + 72 * n, 4), QStringList({"0", "1", "3", "2"}));
        QCOMPARE(lines.at(1218), u("ТАВ 8.К6Д2 rev3"));
        // The measuring time is stored as one character with the code value + 1, here 4 + 1 = 5.
        QCOMPARE(lines.at(1219), QString(QChar(5))); // measuring time 4
        QCOMPARE(lines.at(1220), u("23.45"));
        QCOMPARE(lines.at(1221), u("1"));
        QCOMPARE(lines.at(1222), u("-2.5e-07"));
        QCOMPARE(lines.at(1231), u("1"));      // channel reverse
        QCOMPARE(lines.at(1232), u("21"));     // channel 0: cold junction from the thermometer list
        QCOMPARE(lines.at(1232 + 16), u("0")); // short circuit "Нет"
        QCOMPARE(lines.at(1249 + 3), u("К3"));
        QCOMPARE(lines.at(1265), u("rev4"));
        // The type code in decimal: 157329935 is 0x0960AA0F.
        QCOMPARE(lines.at(1266), u("157329935"));
        QCOMPARE(lines.at(1267), u("Термостат"));
        QCOMPARE(lines.at(1268), u("0.001"));
        QCOMPARE(lines.at(1304), u("0.0004"));
    }

    // Falling refers to the temperature. The pair 0.1 after 25 is dropped, so 1820 follows 25
    // directly; in the second table the voltage drops from 41.2756 to -13.8197 at a rising
    // temperature, and that pair is kept.
    void thermocoupleTableReadsBack()
    {
        optionsTAV8 o;
        o.setDevType(17);
        // A falling pair is left out of the table.
        QVERIFY(o.features[0]->setFeature(
            featureTAV8::featureTable, "TC",
            fixture::csv("-270,-6.4582,-200.5,-5.8912,0,0,25,1,0.1,-0.0001,1820,13.8197")));
        QCOMPARE(o.features[0]->getRatio().mid(6, 4),
                 QVector<float>({25.0f, 1.0f, 1820.0f, 13.8197f}));
        QVERIFY(o.features[0]->setFeature(
            featureTAV8::featureTable, "TC",
            fixture::csv("-270,-6.4582,-200.5,-5.8912,0,0,25,1,999.9,41.2756,1820,-13.8197")));
        const QString file = path(QStringLiteral("table.ust"));
        QVERIFY(o.saveToFile(file, QString()));
        const QStringList lines = fileLines(readAll(file));
        QCOMPARE(lines.mid(9 + 48, 6), QStringList({"-2700-64582", "-2005-58912", "    0     0",
                                                    "  250 10000", " 9999412756", "18200-138197"}));
        optionsTAV8 back;
        QVERIFY(back.loadFromFile(file));
        QCOMPARE(back.features[0]->getRatio(), o.features[0]->getRatio());
        QCOMPARE(back.features[0]->getRatio().mid(0, 4),
                 QVector<float>({-270.0f, -6.4582f, -200.5f, -5.8912f}));
    }

    void fallingPairInFileIsLeftOut()
    {
        // Channel 3's table holds -300 after 0: that pair is not kept, the rest is.
        optionsTAV8 o;
        QVERIFY(o.loadFromFile(dataFile("ust_falling_table.ust")));
        const featureTAV8 *f = o.features[3];
        QCOMPARE(f->ratioStr.mid(0, 6),
                 QStringList({"-200.5", "-5.8912", "0.0", "0.0000", "100.1", "4.2789"}));
        QCOMPARE(f->getRatio().mid(0, 6),
                 QVector<float>({-200.5f, -5.8912f, 0.0f, 0.0f, 100.1f, 4.2789f}));
    }

    void fixturesSaveAsTheyLoad_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *name :
             {"ust_type17.ust", "ust_type0960AA0F.ust", "ust_mode_3.ust",
              "ust_current_out_of_list.ust", "ust_resist_out_of_list.ust", "ust_falling_table.ust",
              "ust_extra_crlf_at_end.ust", "ust_blank_lines_at_end.ust", "ust_no_final_crlf.ust",
              "ust_unit_26_chars.ust"})
            QTest::newRow(name) << dataFile(name);
    }

    // The first save is compared with the second and not with the fixture, because some fixtures
    // differ from what a save writes, for example by extra line ends or a unit of 26 characters.
    void fixturesSaveAsTheyLoad()
    {
        QFETCH(QString, file);
        optionsTAV8 o;
        QVERIFY(o.loadFromFile(file));
        const QString first = path(QStringLiteral("first.ust"));
        QVERIFY(o.saveToFile(first, QString()));
        optionsTAV8 back;
        QVERIFY(back.loadFromFile(first));
        const QString second = path(QStringLiteral("second.ust"));
        QVERIFY(back.saveToFile(second, QString()));
        QCOMPARE(readAll(second), readAll(first));
        QCOMPARE(hex(take(back.getData())), hex(take(o.getData())));
    }

    // The repeated loads into o below work because these files are all of type 17; an image that
    // has a type refuses files of another model.
    void editedFilesLoad()
    {
        const QByteArray canonical = readAll(dataFile("ust_type17.ust"));
        optionsTAV8 reference;
        QVERIFY(reference.loadFromFile(dataFile("ust_type17.ust")));
        // Line ends a text editor adds or leaves out change nothing.
        for (const char *name :
             {"ust_extra_crlf_at_end.ust", "ust_blank_lines_at_end.ust", "ust_no_final_crlf.ust"}) {
            optionsTAV8 o;
            QVERIFY2(o.loadFromFile(dataFile(name)), name);
            QCOMPARE(hex(take(o.getData())), hex(take(reference.getData())));
            QCOMPARE(o.getCh(3).dimCust, u("К3"));
            QCOMPARE(o.getCh(7).dimCust, u("К7"));
            const QString saved = path(QStringLiteral("edited.ust"));
            QVERIFY(o.saveToFile(saved, QString()));
            QCOMPARE(readAll(saved), canonical);
        }
        // A custom unit is cut to 10 characters, as the setter does.
        optionsTAV8 o;
        QVERIFY(o.loadFromFile(dataFile("ust_unit_26_chars.ust")));
        QCOMPARE(o.getCh(3).measType, optionsTAV8::measTempCust);
        QCOMPARE(o.getCh(3).dimCust, u("ABCDEFGHIJ"));
        // Values the instrument's block can carry, outside the type's lists.
        QVERIFY(o.loadFromFile(dataFile("ust_mode_3.ust")));
        QCOMPARE(o.devMeasMode, 3u);
        QVERIFY(o.loadFromFile(dataFile("ust_current_out_of_list.ust")));
        QCOMPARE(o.getCh(0).current, quint8(8));
        // Current 8 is outside the list of type 17. It is kept as a number and shown as a dash
        // instead of being refused or moved to a listed value.
        QCOMPARE(o.getChCurrentStr(0), u("-"));
        QVERIFY(o.loadFromFile(dataFile("ust_resist_out_of_list.ust")));
        QCOMPARE(o.getCh(0).resist, quint8(2));
    }

    void deviceBlockValuesSaveAndLoadBack()
    {
        // An image as the instrument's block leaves it: every 4-bit field at a value outside the
        // type's lists and the menus, and a table with zero pairs after its last pair.
        optionsTAV8 source;
        fixture::fillImage(source, 17, true);
        QByteArray block = take(source.getData());
        block[0] = char((11 << 4) | 7);     // measuring time 11, mode 7
        block[1] = char((3 << 4) | 5);      // rounding index 3, compensation 5
        block[4 + 1] = char(0x10 | 9);      // channel 0: temperature, current 9 (4 in the list)
        block[4 + 2] = char((5 << 4) | 14); // resistor 5 (2 in the list), characteristic 14
        block[4 + 3] = char(0x40);          // from the thermometer list (13 entries)
        // A characteristic takes 492 bytes: 44 bytes in front and 112 floats, 44 + 448. For
        // characteristic 3 the numbers start at 40 + 1476 + 44 = 1560.
        const int table = 4 + 4 * 8 + 4 + 492 * 3 + 44; // characteristic 3's 112 numbers
        // Numbers 0 to 7, the first four pairs, stay. Each replacement is four bytes for four, so
        // the block keeps its size and setData() still accepts it.
        for (int j = 8; j < 112; ++j)
            block.replace(table + 4 * j, 4, QByteArray(4, '\0'));
        optionsTAV8 decoded;
        decoded.setDevType(17);
        QVERIFY(decoded.setData(block, 2));
        QCOMPARE(int(decoded.measTime), 11);
        QCOMPARE(decoded.getCh(0).current, quint8(9));
        QCOMPARE(decoded.getCh(0).feature, quint8(14));
        QCOMPARE(decoded.features[3]->ratioStr.size(), 8); // the table it stands for

        const QString first = path(QStringLiteral("from_block.ust"));
        QVERIFY(decoded.saveToFile(first, QString()));
        const QStringList lines = fileLines(readAll(first));
        QCOMPARE(lines.mid(6, 3), QStringList({"7", "3", "5"}));
        // Current 9 is written as 9 + 1, with a dash where the list has no text. In the same way
        // resistor 5 gives Rr 6, thermometer entry 14 gives 21 + 14 = 35, and measuring time 11
        // gives the character with code 12.
        QCOMPARE(lines.at(11), u("10 [-]"));
        QCOMPARE(lines.at(12), u("Rr 6"));
        QCOMPARE(lines.at(13), u("35"));
        QCOMPARE(lines.at(635), QString(QChar(12)));
        // The zero pairs are no part of the table: its last pair fills the rest.
        const int tableLine = 9 + 6 * 8 + 56 * 3;
        QCOMPARE(lines.at(tableLine + 3), u(" 1001 42789"));
        QCOMPARE(lines.at(tableLine + 55), u(" 1001 42789"));

        optionsTAV8 back;
        QVERIFY(back.loadFromFile(first));
        QCOMPARE(int(back.measTime), 11);
        QCOMPARE(back.devMeasMode, 7u);
        QCOMPARE(back.devMeasRound, 0x30u);
        QCOMPARE(back.devCompensTP, 5u);
        QCOMPARE(back.getCh(0).current, quint8(9));
        QCOMPARE(back.getCh(0).resist, quint8(5));
        QCOMPARE(back.getCh(0).feature, quint8(14));
        QCOMPARE(back.getCh(0).featureType, optionsTAV8::featureRT);
        QCOMPARE(back.features[3]->ratioStr, decoded.features[3]->ratioStr);
        const QString second = path(QStringLiteral("from_block_again.ust"));
        QVERIFY(back.saveToFile(second, QString()));
        QCOMPARE(readAll(second), readAll(first));
    }

    // With five decimals -0.000001 would round to -0.00000, and with two -0.004 would give -0.00;
    // both have to lose the sign. A value of -1e-9 in general notation is not rounded to zero, so
    // there the sign stays.
    void zeroHasNoSign()
    {
        optionsTAV8 o;
        fixture::fillImage(o, 17, true);
        o.refR[0].value.value = -0.000001f;
        o.t0.value = -0.004f;
        o.refR[0].a.value = -0.0f;
        o.refU.b.value = -1e-9f; // general notation keeps it
        const QString file = path(QStringLiteral("zero.ust"));
        QVERIFY(o.saveToFile(file, QString()));
        const QStringList lines = fileLines(readAll(file));
        QCOMPARE(lines.at(1), u("0.00000"));
        QCOMPARE(lines.at(636), u("0.00"));
        QCOMPARE(lines.at(637), u("0"));
        QCOMPARE(lines.at(646), u("-1e-09"));
        QVERIFY(!readAll(file).contains("-0.0"));
    }

    // model is the type given to the image that already holds data. It has to fit the file, since
    // a different model is refused for that reason alone and the flaw in the file would go
    // untested.
    void brokenFileChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<uint>("model");
        const struct
        {
            const char *name;
            uint model;
        } cases[] = {
            {"ust_empty.ust", 17},
            {"ust_binary.ust", 17},
            {"ust_no_type_line.ust", 17},      // one line short of the type line
            {"ust_missing_last_line.ust", 17}, // one line short of the complete file
            {"ust_cut_in_extension.ust", 17},
            {"ust_text_after_end.ust", 17},
            {"ust_bad_type_line.ust", 17}, // a model no instrument has
            {"ust_type_none.ust", 17},     // the model "--"
            {"ust_bad_number.ust", 17},    // reference resistor "1O0.5"
            {"ust_bad_t0.ust", 17},
            {"ust_mode_16.ust", 17},    // beyond the 4 bits of the device block
            {"ust_current_0.ust", 17},  // the file counts currents from 1
            {"ust_current_17.ust", 17}, // beyond the 4 bits of the device block
            {"ust_current_not_a_number.ust", 17},
            {"ust_table_emf_too_wide.ust", 17},
            {"ust_bad_feature_kind.ust", 17}, // kind line empty
            {"ust_bad_polynom_value.ust", 17},
            {"ust_measure_time_cr.ust", 17}, // measuring time coded as CR
            {"ust_measure_time_lf.ust", 17}, // measuring time coded as LF
            {"ust_measure_time_empty.ust", 17},
            {"ust_name_with_cr.ust", 17},
            {"ust_unit_with_cr.ust", 17},
            {"ust_rev4_cut_short.ust", 0x0960AA0F}, // ends after the name
            {"ust_rev4_bad_code.ust", 0x0960AA0F},  // rev.4 code of another model
            {"ust_rev4_bad_shift.ust", 0x0960AA0F},
            {"ust_rev4_name_with_cr.ust", 0x0960AA0F},
        };
        for (const auto &c : cases)
            QTest::newRow(c.name) << dataFile(c.name) << c.model;
    }

    void brokenFileChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(uint, model);
        // A missing file is refused as well, so without this check a wrong file name would let the
        // row pass.
        QVERIFY2(QFile::exists(file), qPrintable(file));

        // Each file is tried on an image without a type and on one with a known identity. Both
        // must keep their state and emit no signal, so the file has to be checked completely
        // before the first field is set.
        optionsTAV8 fresh;
        const QByteArray freshBefore = state(fresh);
        optionsTAV8 known;
        fixture::fillImage(known, model);
        known.identified = true;
        const QByteArray knownBefore = state(known);
        signalRecorder freshLog(&fresh);
        signalRecorder knownLog(&known);

        QVERIFY(!fresh.loadFromFile(file));
        QVERIFY(!known.loadFromFile(file));
        QCOMPARE(state(fresh), freshBefore);
        QCOMPARE(state(known), knownBefore);
        QVERIFY(freshLog.log.isEmpty());
        QVERIFY(knownLog.log.isEmpty());
    }

    // If this file itself failed to load, the refusals tested above would say nothing about the
    // single edits.
    void validFixtureLoads()
    {
        // The fixtures above are edited copies of this file.
        optionsTAV8 o;
        QVERIFY(o.loadFromFile(dataFile("ust_type17.ust")));
        QCOMPARE(o.devType, 17u);
        QCOMPARE(o.getCh(1).onOff, optionsTAV8::chOff);
        QCOMPARE(o.getChCurrentStr(2), u("1mA"));
        QCOMPARE(o.getCh(3).measType, optionsTAV8::measTempCust);
        QCOMPARE(o.getCh(3).dimCust, u("К3"));
        QCOMPARE(o.getChFeatureName(1), u("100П"));
        QCOMPARE(o.features[2]->name, u("Датчик 2"));
        QCOMPARE(o.refR[0].value.value, 75.123f);
        QCOMPARE(o.measTime, uchar(4));
    }

    // An image with a type takes files of that type only. On a match the image keeps its number
    // 1234, as the file has none, and no identity signal is emitted, since nothing about the
    // identity has changed.
    void otherModelIsRefused()
    {
        const QString file = dataFile("ust_type17.ust");
        for (uint type : {33u, 0x0950AA0Fu, 1u}) {
            optionsTAV8 o;
            fixture::fillImage(o, type);
            const QByteArray before = state(o);
            QVERIFY(!o.loadFromFile(file));
            QCOMPARE(state(o), before);
        }
        optionsTAV8 same;
        fixture::fillImage(same, 17);
        same.identified = true;
        signalRecorder log(&same);
        QVERIFY(same.loadFromFile(file));
        QCOMPARE(same.devNumber, ushort(1234));
        QVERIFY(!log.log.contains("onIdentApply"));
        QVERIFY(!log.log.contains("onIdentChange"));
    }

    void shorterFormsLoad()
    {
        // Files that end after the legacy block or before the custom units load what they hold.
        const QStringList full = fileLines(readAll(dataFile("ust_type17.ust")));
        // 635 lines end with the type line at index 634, so the measuring time right after it is
        // missing and the 7 set before stays. 648 lines end just before the custom units, so the
        // measuring time is read as 4.
        for (int count : {635, 648}) {
            const QString file = path(QStringLiteral("short_%1.ust").arg(count));
            QVERIFY(writeAll(file, cp1251::encode(full.mid(0, count).join("\r\n") + "\r\n")));
            optionsTAV8 o;
            o.measTime = 7;
            o.setDevType(17);
            o.setChMeasType(0, optionsTAV8::measTempCust, u("K"));
            QVERIFY(o.loadFromFile(file));
            QCOMPARE(o.measTime, uchar(count == 635 ? 7 : 4));
            QCOMPARE(o.getCh(3).measType, optionsTAV8::measResist); // no custom units in the file
            QCOMPARE(o.getCh(0).measType, optionsTAV8::measResist);
            // The file sets the quantity of channel 0 but has no unit line for it, so the text
            // given earlier remains.
            QCOMPARE(o.getCh(0).dimCust, u("K"));
        }
        // Without a final line end, and with LF line ends, the file reads the same.
        const QString bare = path(QStringLiteral("no_final_crlf.ust"));
        QVERIFY(writeAll(bare, cp1251::encode(full.join("\n"))));
        optionsTAV8 o;
        QVERIFY(o.loadFromFile(bare));
        QCOMPARE(o.getCh(3).dimCust, u("К3"));
    }

    // A value is refused when its text would break a line or not read back as the same value. The
    // rows carry a number because the flaw itself needs an image and is put in by the switch of
    // the test.
    void saveRefusesWhatTheFileCannotCarry_data()
    {
        QTest::addColumn<int>("flaw");
        QTest::newRow("measuring time coded as LF") << 0;
        QTest::newRow("measuring time coded as CR") << 1;
        QTest::newRow("characteristic name with LF") << 2;
        QTest::newRow("characteristic name with CR") << 3;
        QTest::newRow("custom unit with CR") << 4;
        QTest::newRow("device name with LF") << 5;
        QTest::newRow("table T too wide") << 6;
        QTest::newRow("polynomial text no number") << 7;
        QTest::newRow("current beyond the block's 4 bits") << 8;
        QTest::newRow("type 0") << 9;
    }

    void saveRefusesWhatTheFileCannotCarry()
    {
        QFETCH(int, flaw);
        optionsTAV8 o;
        // The flaws below are written into the fields directly, past the setters, so the check has
        // to happen in saveToFile().
        fixture::fillImage(o, 0x0950AA0F, true);
        switch (flaw) {
        case 0:
            // Stored as value + 1: 9 gives code 10, which is LF, and 12 below gives 13, which is
            // CR. Either one would split the line when the file is read.
            o.measTime = 9;
            break;
        case 1:
            o.measTime = 12;
            break;
        case 2:
            o.features[1]->name = u("Pt\n100");
            break;
        case 3:
            o.features[1]->name = u("Pt\r100");
            break;
        case 4:
            o.channels[3].dimCust = u("K\r");
            break;
        case 5:
            o.devName = u("Печь\n2");
            break;
        case 6:
            // Number 110 is the temperature of the last of the 56 pairs. 10000.0 times 10 is
            // 100000, six digits for five columns.
            o.features[3]->ratio[110].value = 10000.0f;
            break;
        case 7:
            o.features[0]->ratioStr[2] = u("abc");
            break;
        case 8:
            // The device block has four bits for the current, so 15 is the largest index.
            o.channels[0].current = 16;
            break;
        default:
            o.setDevType(0);
            break;
        }
        const QString file = path(QStringLiteral("refused.ust"));
        // The rows share this file name, and each leaves its old contents there. Without the
        // removal the check for a missing file would fail from the second row on.
        QFile::remove(file);
        QVERIFY(!o.saveToFile(file, QString()));
        QVERIFY(!QFile::exists(file));

        QVERIFY(writeAll(file, "old contents\r\n"));
        QVERIFY(!o.saveToFile(file, QString()));
        QCOMPARE(readAll(file), QByteArray("old contents\r\n"));
    }

    // Only the directory loses its write permission, yet replacing the existing file has to fail
    // too, and neither attempt may leave a new file behind.
    void readOnlyDirectory()
    {
        const QString dir = path(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(dir));
        const QString existing = dir + QStringLiteral("/existing.ust");
        QVERIFY(writeAll(existing, "old contents\r\n"));
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));

        optionsTAV8 o;
        fixture::fillImage(o, 17, true);
        // The results start at the value that fails the test, so an attempt that was not made
        // cannot count as a pass.
        bool refused = false;
        bool writable = false;
        bool refusedExisting = false;
        {
            NoPermissionOverride asUser;
            // Opening a new file shows whether the restriction works for this process at all.
            // Where it does not, the test is skipped rather than failed.
            QFile probe(dir + QStringLiteral("/probe"));
            writable = probe.open(QIODevice::WriteOnly);
            if (!writable) {
                refused = !o.saveToFile(dir + QStringLiteral("/new.ust"), QString());
                refusedExisting = !o.saveToFile(existing, QString());
            }
        }
        // Comes before the checks, because a failing QVERIFY returns at once. The directory would
        // then stay read-only and the temporary directory could not be cleaned up.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (writable)
            QSKIP("this process can write into a read-only directory");
        QVERIFY(refused);
        QVERIFY(refusedExisting);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList({"existing.ust"}));
        QCOMPARE(readAll(existing), QByteArray("old contents\r\n"));
    }

    // A file size limit stands in for a device that runs full in the middle of a write. The old
    // file has to keep its contents and the new one must not appear, not even in part.
    void fullDevice()
    {
        const QString dir = path(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(dir));
        const QString existing = dir + QStringLiteral("/existing.ust");
        QVERIFY(writeAll(existing, "old contents\r\n"));

        optionsTAV8 o;
        fixture::fillImage(o, 0x0960AA0F, true);
        bool saved = true;
        bool savedNew = true;
        {
            // The limit holds for this scope only; the last save of the test needs it gone.
            fsizeLimit limit(4096); // the file needs about 11 KB
            QVERIFY(limit.isActive());
            saved = o.saveToFile(existing, QString());
            savedNew = o.saveToFile(dir + QStringLiteral("/new.ust"), QString());
        }
        QVERIFY(!saved);
        QVERIFY(!savedNew);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList({"existing.ust"}));
        QCOMPARE(readAll(existing), QByteArray("old contents\r\n"));
        QVERIFY(o.saveToFile(existing, QString())); // with room it works
        QVERIFY(readAll(existing).size() > 4096);
    }

    void mutatedFilesNeverHalfLoad()
    {
        // Random edits of a valid file: each load either succeeds or leaves the image as it was.
        const QStringList base = fileLines(readAll(dataFile("ust_type0960AA0F.ust")));
        const QStringList junk = {"",       "-",    "0",           "1",    "99",
                                  "x",      "1e40", "nan",         "rev3", "rev4",
                                  u("Вкл"), "Rr 9", "  250 10000", "\r",   QString(QChar(5))};
        // The fixed seed gives the same 300 files on every run, so a failing round can be
        // repeated.
        QRandomGenerator rng(9090);
        const QString file = path(QStringLiteral("mutated.ust"));
        int loaded = 0;
        for (int round = 0; round < 300; ++round) {
            QStringList lines = base;
            const int edits = 1 + rng.bounded(3);
            for (int e = 0; e < edits; ++e) {
                // Drawn again for each edit from the current line count, since an earlier edit may
                // have removed or added a line.
                const int at = rng.bounded(lines.size());
                // One in four edits removes a line, one in four inserts one, and the other two
                // values replace a line.
                switch (rng.bounded(4)) {
                case 0:
                    lines.removeAt(at);
                    break;
                case 1:
                    lines.insert(at, junk.at(rng.bounded(junk.size())));
                    break;
                default:
                    lines[at] = junk.at(rng.bounded(junk.size()));
                    break;
                }
            }
            QVERIFY(writeAll(file, cp1251::encode(lines.join("\r\n") + "\r\n")));
            optionsTAV8 o;
            // Filled as the model of the base file, so that a load is not refused for its type
            // alone and the edited lines are actually examined.
            fixture::fillImage(o, 0x0960AA0F);
            const QByteArray before = state(o);
            if (o.loadFromFile(file))
                ++loaded;
            else
                QCOMPARE(state(o), before);
        }
        QVERIFY(loaded > 0); // edits of ignored lines still load
    }

    // A directory in place of a file is refused like a missing one, and saving does not create
    // missing parent directories.
    void missingFile()
    {
        optionsTAV8 o;
        QVERIFY(!o.loadFromFile(path(QStringLiteral("nothing_here.ust"))));
        QVERIFY(!o.loadFromFile(tmp.path()));
        QVERIFY(!o.saveToFile(path(QStringLiteral("no/such/dir/x.ust")), QString()));
    }
};

QTEST_GUILESS_MAIN(tst_optionsTAV8File)
#include "tst_optionstav8file.moc"
