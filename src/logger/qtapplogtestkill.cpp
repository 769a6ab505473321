#include "qtapplogtestkill.h"

#ifdef VLT_TEST_HOOKS
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#endif

void killAtLogLineWhenAsked(const QString& line)
{
#ifdef VLT_TEST_HOOKS
    static const QString wanted = QString::fromLocal8Bit(std::getenv("VLT_TEST_KILL_AT_LOG"));
    if (wanted.isEmpty() || !line.contains(wanted))
        return;
    ::kill(::getpid(), SIGKILL);
#else
    (void)line;
#endif
}
