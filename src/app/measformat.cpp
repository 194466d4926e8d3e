/*
 * Supplies the dialogs' lists, pairing translated labels with the fixed strings used in the file,
 * and checks on the choices made.
 */
#include "measformat.h"

#include <QtGlobal>

int measFormat::valueDecimals() const
{
    // A choice of 0 or 1 gives 2, while 4 stays 4; no upper limit is applied.
    return qMax(decimals, measFile::kMinDecimals);
}

bool measFormat::isReadable() const
{
    return !(separator == QLatin1String(",") && decimalPoint == QLatin1String(","));
}

QVector<measFormat::item> measFormat::separators()
{
    return {{tr("Точка с запятой"), QStringLiteral(";")},
            {tr("Табуляция"), QStringLiteral("\t")},
            {tr("Запятая"), QStringLiteral(",")},
            {tr("Пробел"), QStringLiteral(" ")},
            {tr("Двоеточие"), QStringLiteral(":")}};
}

QVector<measFormat::item> measFormat::decimalPoints()
{
    return {{tr("Системный"), QString()},
            {tr("Точка"), QStringLiteral(".")},
            {tr("Запятая"), QStringLiteral(",")}};
}
