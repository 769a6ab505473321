/*
 * Sets the variable that steers Qt's choice of event loop.
 */
#include "qt/misc/qtthreadswakeups.h"

#include <QtGlobal>

void QtThreadsWakeUps::foldInThreadsStartedFromNow()
{
    if (!qEnvironmentVariableIsSet("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
}
