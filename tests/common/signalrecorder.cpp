/*
 * Turns the signals of any QObject into a text log and a list of argument values, without a slot
 * written for each signature. The constructor connects each signal to a method index that exists
 * only by agreement with qt_metacall(), which Qt calls on emission and which passes the raw
 * arguments to record(). There each argument is formatted by a format set for its type, or else by
 * the built-in rules. log and entries grow together, one item per emission, so an index into one
 * fits the other until take() empties both.
 */
#include "signalrecorder.h"

#include <QColor>
#include <QMetaType>
#include <QTest>
#include <QVariant>

namespace {

// The text of one argument, or a null string for a type that is not written.
QString argumentText(int type, const void *value)
{
    switch (type) {
    // value points at the raw argument, so each cast has to name exactly the type that its id
    // stands for. Character types are written as numbers: 'A' becomes 65.
    case QMetaType::Bool:
        return QString::number(*static_cast<const bool *>(value) ? 1 : 0);
    case QMetaType::Int:
        return QString::number(*static_cast<const int *>(value));
    case QMetaType::UInt:
        return QString::number(*static_cast<const uint *>(value));
    case QMetaType::Short:
        return QString::number(*static_cast<const short *>(value));
    case QMetaType::UShort:
        return QString::number(*static_cast<const ushort *>(value));
    case QMetaType::Char:
        return QString::number(int(*static_cast<const char *>(value)));
    case QMetaType::SChar:
        return QString::number(int(*static_cast<const signed char *>(value)));
    case QMetaType::UChar:
        return QString::number(uint(*static_cast<const uchar *>(value)));
    case QMetaType::LongLong:
        return QString::number(*static_cast<const qlonglong *>(value));
    case QMetaType::ULongLong:
        return QString::number(*static_cast<const qulonglong *>(value));
    case QMetaType::Double:
        return QString::number(*static_cast<const double *>(value));
    case QMetaType::QString:
        return *static_cast<const QString *>(value);
    case QMetaType::QColor:
        return QVariant(type, value).value<QColor>().name();
    default:
        break;
    }
    // A registered enumeration has a type id of its own, not Int, so it is recognised by its flag.
    if (type != QMetaType::UnknownType && (QMetaType::typeFlags(type) & QMetaType::IsEnumeration))
        return QString::number(*static_cast<const int *>(value));
    return QString();
}

} // namespace

QHash<QByteArray, signalRecorder::argumentFormat> &signalRecorder::formats()
{
    // Built on first use, so a format can be set before any recorder exists.
    static QHash<QByteArray, argumentFormat> table;
    return table;
}

signalRecorder::signalRecorder(QObject *source)
{
    const QMetaObject *meta = source->metaObject();
    // methodCount() includes inherited methods, so starting at QObject's count skips its own
    // signals but keeps those of classes between QObject and the source's class.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        // Each watched signal gets a slot index of its own past QObject's methods.
        QMetaObject::connect(source, i, this,
                             QObject::staticMetaObject.methodCount() + watched.size());
        // Appended after connecting, so the size used for the slot index is this signal's position
        // in watched. The third signal is connected to QObject's count plus 2 and comes back as id
        // 2.
        watched << method;
    }
}

int signalRecorder::qt_metacall(QMetaObject::Call call, int id, void **args)
{
    // QObject handles its own methods and subtracts their number from id. What remains is a
    // position in watched, or a negative number if the call has been dealt with.
    id = QObject::qt_metacall(call, id, args);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id < watched.size())
        record(watched.at(id), args);
    return -1;
}

void signalRecorder::addFormat(const QByteArray &typeName, const argumentFormat &format)
{
    // Normalized, as parameterTypes() is, so "const Foo &" and "Foo" find the same format.
    formats().insert(QMetaObject::normalizedType(typeName.constData()), format);
}

void signalRecorder::record(const QMetaMethod &signal, void **args)
{
    entry e;
    e.signal = signal;
    QStringList parts;
    for (int p = 0; p < signal.parameterCount(); ++p) {
        const int type = signal.parameterType(p);
        // args[0] is reserved for the return value, so parameter p is at p + 1.
        const void *value = args[p + 1];
        const QByteArray typeName = signal.parameterTypes().at(p);
        QString text;
        // The variant copies the value, which is needed because args is valid during the emission
        // only.
        QVariant kept = type != QMetaType::UnknownType ? QVariant(type, value) : QVariant();
        const auto format = formats().constFind(typeName);
        if (format != formats().cend()) {
            text = format->text(value);
            if (format->keep)
                kept = format->keep(value);
        } else {
            text = argumentText(type, value);
            // An enumeration of the class itself may not be registered under the name the
            // signal spells it with.
            const QByteArray bare = typeName.mid(typeName.lastIndexOf(':') + 1);
            // The scope is cut off for the lookup: "Foo::Mode" is looked up as "Mode". A name
            // without a colon stays whole, since lastIndexOf() then gives -1 and mid() starts at
            // 0.
            if (text.isNull() && signal.enclosingMetaObject()->indexOfEnumerator(bare) >= 0) {
                const int number = *static_cast<const int *>(value);
                text = QString::number(number);
                kept = number;
            }
        }
        if (!text.isNull())
            parts << text;
        // Appended even when the text is left out, so positions in arguments match the signal's
        // parameters. A signal s(int, Foo*) without a format for Foo* logs "s(3)" but keeps two
        // arguments.
        e.arguments << kept;
    }
    const QString name = QString::fromLatin1(signal.name());
    e.text =
        parts.isEmpty() ? name : QStringLiteral("%1(%2)").arg(name, parts.join(QLatin1Char(',')));
    log << e.text;
    entries << e;
}

QStringList signalRecorder::of(const QStringList &names) const
{
    QStringList out;
    for (const QString &entry : log) {
        // Compares the whole name before the bracket, so "moved" does not pick up "movedTo(3)".
        if (names.contains(entry.section(QLatin1Char('('), 0, 0)))
            out << entry;
    }
    return out;
}

QList<QVariantList> signalRecorder::argumentsOf(const QByteArray &signature) const
{
    const QByteArray wanted = QMetaObject::normalizedSignature(signature.constData());
    QList<QVariantList> out;
    for (const entry &e : entries) {
        if (e.signal.methodSignature() == wanted)
            out << e.arguments;
    }
    return out;
}

int signalRecorder::indexOf(const QString &text, int from) const
{
    for (int i = qMax(from, 0); i < log.size(); ++i) {
        // A prefix match: "value(1" also finds "value(12)". Include the closing bracket to match
        // one value.
        if (log.at(i).startsWith(text))
            return i;
    }
    return -1;
}

bool signalRecorder::waitFor(const QString &text, int timeoutMs, int from) const
{
    // Events are processed while waiting. An entry already in the log satisfies it at once, so
    // pass the current log size as from to wait for a new one.
    return QTest::qWaitFor([&]() { return indexOf(text, from) >= 0; }, timeoutMs);
}

QStringList signalRecorder::take()
{
    QStringList out = log;
    log.clear();
    entries.clear();
    return out;
}
