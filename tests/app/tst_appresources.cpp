/*
 * Checks the resources compiled into the application through their ":/" paths: pictures, icons,
 * the alarm sound and the stylesheet. initTestCase() registers them first, and every later test
 * depends on that. Pictures are decoded and measured, the sound is read chunk by chunk down to its
 * samples, and the stylesheet is split into rules that are compared with a table in file order.
 * The table-driven tests get their rows from the function of the same name ending in _data, so a
 * new resource or rule usually needs only a new row.
 */
#include "appresources.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

// Every resource the application addresses by path, with its format and pixel size.
class tst_appresources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictures_data();
    void pictures();
    void iconFile();
    void vectorIcon();
    void tpreperPicturesMatchTheApplicationOnes_data();
    void tpreperPicturesMatchTheApplicationOnes();
    void alarmSound();
    void stylesheetText();
    void stylesheetRules_data();
    void stylesheetRules();
};

void tst_appresources::initTestCase()
{
    // Called explicitly before any path is opened; the tests use the ":/" paths without
    // registering anything themselves.
    initAppResources();
}

void tst_appresources::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    // File name and expected pixel size. Most are square, but a few aren't, such as single_ch.png
    // with 34 by 32, so width and height are kept apart.
    const struct
    {
        const char *name;
        int w, h;
    } pictures[] = {
        {"splash3.png", 320, 240},
        {"logo_new_cut.png", 279, 46},
        {"line_graph.png", 24, 24},
        {"settings_32.png", 24, 24},
        {"find3.png", 32, 32},
        {"find4.png", 32, 32},
        {"add_dev.png", 32, 32},
        {"close.png", 32, 32},
        {"meas.png", 32, 32},
        {"zoom.png", 32, 32},
        {"scroll.png", 30, 30},
        {"diapazon.png", 32, 32},
        {"rec2.png", 32, 32},
        {"line_graph_clean.png", 32, 32},
        {"line_graph_save.png", 32, 32},
        {"line_table_save.png", 32, 32},
        {"line_table_load.png", 32, 32},
        {"about-32.png", 32, 32},
        {"save2.png", 128, 128},
        {"open.png", 32, 32},
        {"apply_b.png", 32, 32},
        {"connect.png", 32, 32},
        {"disconnect.png", 32, 32},
        {"play_dev.png", 32, 32},
        {"play_pause.png", 32, 32},
        {"rm_dev.png", 32, 32},
        {"download.png", 32, 32},
        {"upload.png", 32, 32},
        {"single_ch.png", 34, 32},
        {"singleShow_ch.png", 78, 50},
        {"cyclic_ch.png", 78, 50},
        {"on.png", 280, 129},
        {"off.png", 280, 129},
        {"db_add.png", 32, 32},
        {"db_rm.png", 32, 32},
        {"db_save.png", 32, 32},
    };
    // The file name also serves as the row name, so a failure points to the picture at once.
    for (const auto &p : pictures) {
        const QString path = QStringLiteral(":/resource/images/") + QLatin1String(p.name);
        QTest::newRow(p.name) << path << QSize(p.w, p.h);
    }
    // These two live under a prefix of their own, so they can't go through the loop above, which
    // puts the common prefix before each name.
    QTest::newRow("tpreper close") << QStringLiteral(":/tpreper/close.png") << QSize(32, 32);
    QTest::newRow("tpreper apply") << QStringLiteral(":/tpreper/apply_b.png") << QSize(32, 32);
}

void tst_appresources::pictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QImageReader reader(path);
    // Asked before read(), so a file of another format fails here with its format name and not
    // later as a wrong picture.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(path + QLatin1String(": ") + reader.errorString()));
    QCOMPARE(image.size(), size);

    // A pictogram, not an empty canvas: some pixels are drawn and some are left clear or light.
    int drawn = 0;
    // One known pixel layout makes the alpha test work for palette and RGB pictures too. A picture
    // without an alpha channel becomes fully opaque, so all its pixels count as drawn.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            drawn += qAlpha(argb.pixel(x, y)) > 128 ? 1 : 0;
    // More than a twentieth of the area has to be mostly opaque. For 32 by 32 that is 1024 / 20 =
    // 51 in whole numbers, so at least 52 pixels.
    QVERIFY2(drawn > image.width() * image.height() / 20, qPrintable(path));
}

void tst_appresources::iconFile()
{
    QImageReader reader(QStringLiteral(":/resource/images/icon.ico"));
    QCOMPARE(reader.format(), QByteArray("ico"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(256, 256));
    // Depth and alpha channel are checked before the two pixels below, whose alpha would mean
    // nothing in a picture without transparency.
    QCOMPARE(image.depth(), 32);
    QVERIFY(image.hasAlphaChannel());
    // The rounded corner is transparent, the centre is the opaque emblem.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(128, 128)), 255);
}

void tst_appresources::vectorIcon()
{
    QImageReader reader(QStringLiteral(":/resource/images/icon.svg"));
    QCOMPARE(reader.format(), QByteArray("svg"));
    // Has to be set before read(): the drawing is then rendered at 64 by 64, which makes (32, 32)
    // the centre pixel tested below.
    reader.setScaledSize(QSize(64, 64));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(32, 32)), 255);

    // The same file once more through QIcon, which takes another route to the picture than the
    // image reader used above.
    const QIcon icon(QStringLiteral(":/resource/images/icon.svg"));
    QVERIFY(!icon.pixmap(48, 48).isNull());
}

void tst_appresources::tpreperPicturesMatchTheApplicationOnes_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("close") << QStringLiteral("close.png");
    QTest::newRow("apply") << QStringLiteral("apply_b.png");
}

void tst_appresources::tpreperPicturesMatchTheApplicationOnes()
{
    QFETCH(QString, name);
    const QImage a(QStringLiteral(":/tpreper/") + name);
    const QImage b(QStringLiteral(":/resource/images/") + name);
    // Two null images compare equal, so without this check a pair of missing files would pass. If
    // only the second is missing, the comparison itself fails.
    QVERIFY(!a.isNull());
    QCOMPARE(a, b);
}

// Reads four bytes starting at the given offset, least significant first, on any host. There is no
// range check: the caller has to make sure that at + 4 lies within the data.
static quint32 le32(const QByteArray &d, int at)
{
    return qFromLittleEndian<quint32>(d.constData() + at);
}

// The two-byte counterpart of le32(), with the same duty on the caller to keep at + 2 within the
// data.
static quint16 le16(const QByteArray &d, int at)
{
    return qFromLittleEndian<quint16>(d.constData() + at);
}

void tst_appresources::alarmSound()
{
    QFile file(QStringLiteral(":/resource/alert.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();

    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    // The size field of a RIFF file counts what follows it, so the tag and the field itself, 4 + 4
    // bytes, are taken off the file size.
    QCOMPARE(le32(wav, 4), quint32(wav.size() - 8));
    QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));

    // Walk the chunks: "fmt " then "data", whatever else lies between.
    int pos = 12;
    // Stays -1 until a data chunk is met, which the check after the loop relies on.
    int dataAt = -1;
    quint32 dataSize = 0;
    bool haveFormat = false;
    // Goes on only while a whole chunk header, 4 bytes of name and 4 of size, still fits.
    while (pos + 8 <= wav.size()) {
        const QByteArray id = wav.mid(pos, 4);
        const quint32 size = le32(wav, pos + 4);
        if (id == "fmt ") {
            QCOMPARE(le16(wav, pos + 8), quint16(1));      // PCM
            QCOMPARE(le16(wav, pos + 10), quint16(1));     // one channel
            QCOMPARE(le32(wav, pos + 12), quint32(44100)); // samples per second
            // Follows from the other fields: 44100 samples per second times 1 channel times 2
            // bytes. The block align below is likewise 1 times 2.
            QCOMPARE(le32(wav, pos + 16), quint32(88200)); // bytes per second
            QCOMPARE(le16(wav, pos + 20), quint16(2));     // block align
            QCOMPARE(le16(wav, pos + 22), quint16(16));    // bits per sample
            haveFormat = true;
        } else if (id == "data") {
            dataAt = pos + 8;
            dataSize = size;
        }
        // Chunks start at even offsets, and the padding byte isn't counted in the size. A chunk of
        // 25 bytes moves the position by 8 + 25 + 1 = 34, one of 16 bytes by 24.
        pos += 8 + int(size) + int(size & 1);
    }
    QVERIFY(haveFormat);
    QVERIFY(dataAt > 0);
    // At two bytes per sample this is 56875 samples, or about 1.29 seconds.
    QCOMPARE(dataSize, quint32(113750));
    // Must stay ahead of the peak loop, which reads through a raw pointer without any range check.
    QVERIFY(dataAt + int(dataSize) <= wav.size());

    // Audible but not clipped.
    int peak = 0;
    // Steps by one 16-bit sample. Each sample is widened to int before qAbs, as the absolute value
    // of -32768 doesn't fit into 16 bits.
    for (quint32 i = 0; i < dataSize; i += 2)
        peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(wav.constData() + dataAt + i))));
    QVERIFY(peak > 8000);
    // Both ends of the range count as clipped: 32767 itself, and -32768, which gives a peak of
    // 32768.
    QVERIFY(peak < 32767);
}

// An unreadable file gives an empty array. stylesheetText() rejects that outright, and for the
// rule rows it leaves no rules to find.
static QByteArray stylesheetBytes()
{
    QFile file(QStringLiteral(":/resource/tav8.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void tst_appresources::stylesheetText()
{
    const QByteArray css = stylesheetBytes();
    QVERIFY(!css.isEmpty());
    // Together with the line feed required at the end this means exactly 190 lines, so adding or
    // removing a line in the sheet needs a new number here.
    QCOMPARE(css.count('\n'), 190);
    QVERIFY(css.endsWith('\n'));
    QVERIFY(!css.contains('\r'));
    // The cast to uchar matters where char is signed, since bytes from 0x80 on would be negative
    // there. Tabs are refused as well; the line feed is the only control character let through.
    for (char c : css)
        QVERIFY2(uchar(c) < 0x80 && (uchar(c) >= 0x20 || c == '\n'), "not plain ASCII text");
}

void tst_appresources::stylesheetRules_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("declarations");

    // The order of this table is the order of rules in the sheet, and each declaration is written
    // with the blanks it has there, for example "min-width:60px" beside "height: 25px".
    const struct
    {
        const char *selector;
        QStringList declarations;
    } rules[] = {
        {"QTableWidget", {"font-size: 10pt"}},
        {"QTableWidget::item:selected", {"background-color: lightblue", "color: black"}},
        {"QLineEdit", {"height: 25px", "padding-left: 3px"}},
        {"QSpinBox", {"height: 25px", "min-width:60px"}},
        {"QComboBox",
         {"height: 25px", "min-width:180px", "qproperty-iconSize: 24px", "padding-left: 3px"}},
        {"QComboBox QAbstractItemView",
         {"selection-background-color: lightblue", "margin: 3px", "font: 35pt"}},
        {"QMenu", {"background-color: white", "font: 13px", "border: 1px solid gray"}},
        {"QMenu::item",
         {"border: 0px solid gray", "width: 190px", "height: 25px", "padding:2px 2px 2px 20px"}},
        {"QMenu::item:selected",
         {"border: 1px solid gray", "background-color: lightblue", "color: white"}},
        {"QMenu::item:non-exclusive:checked",
         {"border: 1px solid gray", "background-color: lightblue", "color: white"}},
        {"QMenu::indicator", {"height:0px", "width:0px"}},
        {"QMenu::icon",
         {"position: absolute", "top: 1px", "right: 1px", "bottom: 1px", "left: 10px"}},
        {"QMenu QLabelClick",
         {"min-width: 180px", "height: 30px", "margin: 0px", "padding: 5px 0px",
          "text-decoration: underline", "font: 13px"}},
        {"QMenu QLineEdit", {"min-width: 183px"}},
        {"QMenu QTableWidget QLineEdit", {"min-width: 0px"}},
        {"QMenu QCheckBox", {"padding: 5px 5px 5px 10px"}},
        {"QToolButton", {"height: 35px", "width: 35px", "qproperty-iconSize: 24px"}},
        {"QPushButton", {"height: 25px", "width: 135px"}},
        {"#featconfui #reperTPBtn", {"width:220px"}},
        {"#widget QPushButton, #findTav QPushButton, #devConfUI QPushButton, #savemeas "
         "QPushButton, #recmeas QPushButton, #featconfui QPushButton",
         {"height: 35px"}},
        {"#devConfUI QFileDialog QPushButton", {"height: 25px"}},
        {"#widget QPushButton", {"width: 145px"}},
        {"#qwtWidgetBtn QPushButton", {"height: 35px", "width: 120px"}},
        {"#qwtWidgetBtn QToolButton", {"qproperty-iconSize: 32px"}},
        {"#devListGroupBox QToolButton", {"qproperty-iconSize: 32px"}},
        {"QProgressBar", {"height: 35px"}},
        {"#frameMainLCDMeas, #frameMainLCDAver",
         {"border: 1px solid gray", "background-color: lightblue", "padding: 0px"}},
        {"#frameMainLCDMeas QLabel, #frameMainLCDAver QLabel",
         {"color: #215767", "font: 38pt", "padding: 0px", "border:0px"}},
        {"#qwtFrame", {"background: white"}},
        {"QwtPlotCanvas", {"background: white"}},
        {"#chTable QPushButton, #newDevTable QPushButton", {"width: auto", "height: auto"}},
        {"QPushButton#settingsBtn, QPushButton#addDevBtn", {"width: 55px"}},
        {"QGroupBox", {"font: 15px"}},
        {"#devConfUI QMessageBox QPushButton", {"height: 25px"}},
    };
    int i = 0;
    for (const auto &r : rules) {
        // The position is part of the row name and of the data, so a failing row shows where in
        // the sheet to look.
        QTest::addRow("%d %s", i, r.selector)
            << i << QString::fromLatin1(r.selector) << r.declarations;
        ++i;
    }
    // By now i equals the number of rules listed. The empty selector marks this row as the count
    // check, which catches rules added at the end of the sheet.
    QTest::newRow("no further rule") << i << QString() << QStringList();
}

// The sheet split into rules in file order: selector (blanks collapsed) and its declarations.
static QVector<QPair<QString, QStringList>> parseRules(QString css)
{
    // Comments go first, because a brace or semicolon inside one would split the text in the wrong
    // place. The lazy match stops at the nearest end mark, so rules between two comments survive,
    // and the option lets a comment span lines.
    css.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                  QRegularExpression::DotMatchesEverythingOption));
    QVector<QPair<QString, QStringList>> rules;
    // Each piece holds a selector, an opening brace and the declarations. What follows the last
    // closing brace is only white space and is skipped. Nested braces aren't handled.
    for (const QString &block : css.split(QLatin1Char('}'))) {
        if (block.trimmed().isEmpty())
            continue;
        const int brace = block.indexOf(QLatin1Char('{'));
        QStringList declarations;
        for (const QString &d : block.mid(brace + 1).split(QLatin1Char(';'))) {
            // A semicolon after the last declaration leaves an empty piece, which is dropped:
            // "height: 25px; padding-left: 3px;" gives two entries, not three.
            if (!d.trimmed().isEmpty())
                declarations << d.trimmed();
        }
        // simplified() turns line breaks and runs of blanks into one blank, so a selector list
        // spread over several lines matches the single-line text in the table.
        rules.append({block.left(brace).simplified(), declarations});
    }
    return rules;
}

void tst_appresources::stylesheetRules()
{
    QFETCH(int, index);
    QFETCH(QString, selector);
    QFETCH(QStringList, declarations);

    // The sheet is read and parsed again for each row, which keeps the rows independent of each
    // other.
    const auto rules = parseRules(QString::fromLatin1(stylesheetBytes()));
    if (selector.isEmpty()) {
        QCOMPARE(rules.size(), index);
        return;
    }
    // Needed before at(), which must not be given an index past the end. It fails when the sheet
    // has fewer rules than the table.
    QVERIFY(index < rules.size());
    // Compared at a fixed position instead of searched for, since order matters in a stylesheet:
    // of two equally specific rules the later one wins.
    QCOMPARE(rules.at(index).first, selector);
    QCOMPARE(rules.at(index).second, declarations);
}

QTEST_MAIN(tst_appresources)
#include "tst_appresources.moc"
