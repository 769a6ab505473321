/*
 * Adjusts the process environment ahead of the Qt application object and puts a filter in front of
 * Qt's message output. The two scale variables are read, passed through a normalizing function and
 * then written back or removed. Messages go to messageHandler, which drops what isDroppedMessage
 * matches and hands the rest to the handler that stood before it.
 */
#include "appenvironment.h"

#include <QByteArrayList>
#include <QCryptographicHash>
#include <QLocale>
#include <QMetaType>
#include <QSet>
#include <cmath>

#include "qt/misc/qtthreadswakeups.h"

namespace {

// Qt's default handler, put back by installing the null handler before main.
const QtMessageHandler PreviousHandler = qInstallMessageHandler(nullptr);

// The C locale makes "1.5" parse alike whatever the user's decimal sign. "inf" and "nan" parse as
// doubles too, so the finite check turns them away.
std::optional<double> parseFactor(const QByteArray& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(QString::fromLocal8Bit(text), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void rewriteVariable(const char* name, std::optional<QByteArray> (*normalize)(const QByteArray&))
{
    // Unset and empty look the same here, and both are left as they are.
    const QByteArray value = qgetenv(name);
    if (value.isEmpty())
        return;
    if (const auto normalized = normalize(value))
        qputenv(name, *normalized);
    else
        qunsetenv(name);
}

} // namespace

namespace AppEnvironment {

std::optional<QByteArray> normalizedScaleFactor(const QByteArray& value)
{
    const auto factor = parseFactor(value);
    if (!factor)
        return std::nullopt;
    // The cast below cuts towards zero, so half is added first: 1.5 becomes 2.0 and gives 2, 1.25
    // becomes 1.75 and gives 1. 0.4 becomes 0.9, gives 0 and so no value.
    const double shifted = *factor >= 0 ? *factor + 0.5 : *factor - 0.5;
    // Must come before the cast: converting a double outside the range of qint32 is undefined
    // behaviour.
    if (std::fabs(shifted) > 2147483647.0)
        return std::nullopt;
    const qint32 rounded = static_cast<qint32>(shifted);
    if (rounded <= 0)
        return std::nullopt;
    return QByteArray::number(rounded);
}

std::optional<QByteArray> normalizedScreenScaleFactors(const QByteArray& value)
{
    QByteArrayList kept;
    for (const QByteArray& part : value.split(';')) {
        // The last "=" splits the entry, so a screen name may itself contain one. "=2" has no
        // name, is parsed whole, fails and is dropped.
        const qsizetype eq = part.lastIndexOf('=');
        const bool named = eq >= 1;
        const auto factor = parseFactor(named ? part.mid(eq + 1) : part);
        // A bad entry costs only itself: "A=1.5;B=x" becomes "A=2".
        if (!factor || *factor <= 0 || *factor > 2147483647.0)
            continue;
        const QByteArray number = QByteArray::number(static_cast<qint32>(*factor + 0.5));
        kept.append(named ? part.left(eq + 1) + number : number);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(';');
}

void prepareQtVariables()
{
    qputenv("QT_DISABLE_AUDIO_PREPARE", "1");
    qputenv("QT_D3D_NO_VBLANK_THREAD", "1");
    // Qt's JavaScript engine compiles a function to machine code at its third
    // call. The main window's first load runs thousands of bindings a few
    // times each, and every compilation changes page protections, which stops
    // each processor the program runs on; the hot functions are still compiled.
    if (!qEnvironmentVariableIsSet(JitCallThresholdVariable))
        qputenv(JitCallThresholdVariable, QByteArray::number(JitCallThreshold));
    QtThreadsWakeUps::foldInThreadsStartedFromNow();
    rewriteVariable("QT_SCALE_FACTOR", normalizedScaleFactor);
    rewriteVariable("QT_SCREEN_SCALE_FACTORS", normalizedScreenScaleFactors);
    // Registered under these exact names so that queued calls and lookups by name find the types.
    qRegisterMetaType<QCryptographicHash::Algorithm>("QCryptographicHash::Algorithm");
    qRegisterMetaType<QSet<QString>>("QSet<QString>");
}

// Matches a part of the text, so a file name or line number around it does not matter; other
// severities pass even with the same words.
bool isDroppedMessage(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg
        && (message.contains(QLatin1String("Implicitly defined onFoo properties in Connections are deprecated"))
            || message.contains(QLatin1String(
                "QML Shortcut: Shortcut: Only binding to one of multiple key bindings associated with")));
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (isDroppedMessage(type, message))
        return;
    if (PreviousHandler)
        PreviousHandler(type, context, message);
}

void installMessageHandler()
{
    qInstallMessageHandler(messageHandler);
}

} // namespace AppEnvironment
