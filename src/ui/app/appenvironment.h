#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// What main prepares before Qt starts: the Qt variables it reads and the
// process-wide filter of Qt's messages.
namespace AppEnvironment {

// "QT_SCALE_FACTOR" rounded half away from zero; none removes the variable.
std::optional<QByteArray> normalizedScaleFactor(const QByteArray& value);
// "QT_SCREEN_SCALE_FACTORS" entry by entry; none removes the variable.
std::optional<QByteArray> normalizedScreenScaleFactors(const QByteArray& value);
// Calls of a QML function before it is compiled to machine code, unless the
// user's environment names its own.
inline constexpr char JitCallThresholdVariable[] = "QV4_JIT_CALL_THRESHOLD";
inline constexpr int JitCallThreshold = 1000;
void prepareQtVariables();

// The two QML warnings that say nothing to a user of this program.
bool isDroppedMessage(QtMsgType type, const QString& message);
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
void installMessageHandler();

} // namespace AppEnvironment
