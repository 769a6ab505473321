/*
 * Edits the merge options record behind the QML properties: each setter returns early on an equal
 * value, so a change signal means that the record really differs and a two-way binding does not
 * loop.
 */
#include "downloads/cppqmlabstractdownloadmergetaskoptions.h"

CppQmlAbstractDownloadMergeTaskOptions::CppQmlAbstractDownloadMergeTaskOptions(
    const AbstractDownloadMergeTaskOptions& options, QObject* parent)
    : QObject(parent), m_options(options)
{
}

void CppQmlAbstractDownloadMergeTaskOptions::setStart(bool value)
{
    if (value == m_options.start)
        return;
    m_options.start = value;
    emit startChanged();
}

void CppQmlAbstractDownloadMergeTaskOptions::setRestart(bool value)
{
    if (value == m_options.restart)
        return;
    m_options.restart = value;
    emit restartChanged();
}

void CppQmlAbstractDownloadMergeTaskOptions::setDontMergeJustAddNew(bool value)
{
    if (value == m_options.dontMergeJustAddNew)
        return;
    m_options.dontMergeJustAddNew = value;
    emit dontMergeJustAddNewChanged();
}

void CppQmlAbstractDownloadMergeTaskOptions::enableTextOption(const QString& option, bool enable)
{
    // The list works as a set: enabling one option twice on an empty list gives one entry and one
    // signal, and disabling an option it lacks gives no signal.
    QStringList& list = m_options.mo.options;
    if (enable) {
        if (list.contains(option))
            return;
        list.append(option);
    } else if (!list.removeOne(option)) {
        return;
    }
    emit textOptionsChanged();
}
