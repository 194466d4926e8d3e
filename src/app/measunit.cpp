/*
 * One shared character test serves both functions, so they agree on what can split a head line.
 */
#include "measunit.h"

#include <QCoreApplication>

namespace measUnit {

namespace {

bool isForbidden(QChar c)
{
    return kSeparators.contains(c) || c.category() == QChar::Other_Control ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

} // namespace

bool isAllowed(const QString &text)
{
    // Blanks at the ends are not held against the text, but forHead() does not trim: " V" passes
    // here and becomes "_V" there.
    const QString t = text.trimmed();
    for (const QChar c : t) {
        if (isForbidden(c))
            return false;
    }
    return true;
}

QString forHead(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (isForbidden(c))
            c = QLatin1Char('_');
    }
    return out;
}

QString refusalHint()
{
    return QCoreApplication::translate(
        "measUnit", "Единица не может содержать пробел, табуляцию и символы ; , :");
}

} // namespace measUnit
