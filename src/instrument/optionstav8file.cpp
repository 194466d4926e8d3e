// Settings file of the instrument image.
#include "optionstav8.h"

bool optionsTAV8::saveToFile(QString fileName, QString portName)
{
    Q_UNUSED(fileName)
    Q_UNUSED(portName)
    return false;
}

bool optionsTAV8::loadFromFile(QString fileName)
{
    Q_UNUSED(fileName)
    return false;
}
