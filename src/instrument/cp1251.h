#ifndef CP1251_H
#define CP1251_H

#include <QByteArray>
#include <QString>

class QTextCodec;

// Instrument texts and text files use the Windows-1251 code page, one byte per character.
namespace cp1251 {

QTextCodec *codec();
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

} // namespace cp1251

#endif // CP1251_H
