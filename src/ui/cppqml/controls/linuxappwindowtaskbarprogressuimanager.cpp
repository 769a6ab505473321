/*
 * Keeps a list of progress percentages and ignores the state calls.
 */
#include "linuxappwindowtaskbarprogressuimanager.h"

void LinuxAppWindowTaskbarProgressUiManager::setProgress(qint64 done, qint64 total)
{
    // 1 of 3 gives 33; a total of zero or less gives 0.
    const int percent = total > 0 ? int(qBound(qint64(0), done * 100 / total, qint64(100))) : 0;
    // Compares with the last entry only, so 10, 20, 10 keeps all three.
    if (m_recordedPercents.isEmpty() || m_recordedPercents.constLast() != percent)
        m_recordedPercents.append(percent);
}

void LinuxAppWindowTaskbarProgressUiManager::setProgressState(bool visible, bool second)
{
    Q_UNUSED(visible);
    Q_UNUSED(second);
}
