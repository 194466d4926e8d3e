#ifndef MEASFORMAT_H
#define MEASFORMAT_H

#include <QCoreApplication>
#include <QString>
#include <QVector>

// Layout constants of the measurement table (the CSV file of readings).
namespace measFile {
constexpr int kMinDecimals = 2;     // values never get fewer decimals than this
constexpr int kMaxDecimals = 7;     // last item of the decimals list
constexpr int kMaxPeriodMin = 120;  // longest period between rows, minutes
constexpr int kHeadLines = 4;       // lines before the first data row
constexpr int kMaxChannels = 254;   // value columns a table can have (8-bit channel numbers)
constexpr int kFirstValueField = 2; // fields before the values: row number and time
constexpr char kEol[] = "\r\n";
} // namespace measFile

// The choices a table is written with: the data values of the export and recording dialogs'
// lists. The defaults are those of a new dialog and of a new instrument entry.
struct measFormat
{
    Q_DECLARE_TR_FUNCTIONS(measFormat)

public:
    // One item of a dialog list: what the user sees and what the file uses.
    struct item
    {
        QString label;
        QString data;
    };

    QString separator = QStringLiteral(";"); // written after every field
    int decimals = 4;                        // index of the decimals list
    QString decimalPoint;                    // "" as formatted (a dot), "." or ","
    int period = 0;                          // least minutes between two rows

    // Decimals a value is written with: the choice, but never fewer than two.
    int valueDecimals() const;
    // Seconds that must pass after a row before the next one may be written.
    double periodSeconds() const { return period * 60.0; }
    // A comma between fields and a comma in the numbers cannot be told apart when the file is
    // read back, so that pair is never written.
    bool isReadable() const;

    // The dialogs' lists, in their order.
    static QVector<item> separators();
    static QVector<item> decimalPoints();
};

#endif // MEASFORMAT_H
