/*
 * Turns the raw process data into a searchable snapshot. Each update replaces the previous one,
 * and its mode decides whether indexOfExecutable has command lines to compare. The source is held
 * by reference and must outlive the list.
 */
#include "omxprocesslist.h"

#include "abstractbridgeprocesses.h"
#include "processcommandline.h"

omxProcessList::omxProcessList(const AbstractBridgeProcesses& source) : m_source(source) {}

void omxProcessList::update(int mode)
{
    m_processes.clear();
    for (const AbstractBridgeProcesses::RawProcess& raw : m_source.processes()) {
        omxProcessInfo info;
        info.fileName = raw.fileName;
        info.processId = raw.pid;
        info.parentProcessId = raw.parentPid;
        if (mode == ExecutablePaths && !raw.executable.isEmpty()) {
            info.commandLine = omxCommandLine(raw.executable, {});
        } else if (mode == CommandLines) {
            // When no text results, the process is still listed, with an empty command line.
            const QString text = rebuildCommandLine(raw.executable, joinProcessArguments(raw.arguments));
            if (!text.isEmpty())
                info.commandLine = omxCommandLine::fromString(text, true);
        }
        m_processes << info;
    }
}

int omxProcessList::indexOfExecutable(const QString& path) const
{
    // Keeps an empty path from being compared with entries that have no command line.
    if (path.isEmpty())
        return -1;
    for (int i = 0; i < m_processes.size(); ++i) {
        if (m_processes.at(i).commandLine.executable() == path)
            return i;
    }
    return -1;
}
