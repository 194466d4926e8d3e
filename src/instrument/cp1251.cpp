/*
 * Converts text both ways through one shared Qt codec, looked up on first use and then kept.
 */
#include "cp1251.h"

#include <QTextCodec>

namespace cp1251 {

QTextCodec *codec()
{
    static QTextCodec *const c = QTextCodec::codecForName("Windows-1251");
    return c;
}

QByteArray encode(const QString &text)
{
    return codec()->fromUnicode(text);
}

QString decode(const QByteArray &bytes)
{
    return codec()->toUnicode(bytes);
}

} // namespace cp1251
