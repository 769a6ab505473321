/*
 * Turns the choose calls of the base interface into questions that wait in m_items, keyed by the
 * new download's id, until QML answers them. choose stores both option sets and signals; QML then
 * fetches an id with nextNewDownloadPendingId, edits the choosen options and calls commit, which
 * removes the item and emits choosen. abortChoose drops a question not yet fetched but only marks
 * a fetched one, which QML ends with requestAborted or commit. Calls to choose and abortChoose
 * from another thread are re-posted to the chooser's own thread before they touch m_items.
 */
#include "downloads/cppqmlabstractdownloadsmergeoptionschooser.h"

#include "app/qt/qtqobjectstracker.h"
#include "downloads/cppqmlabstractdownloadmergetaskoptions.h"

#include <QThread>

CppQmlAbstractDownloadsMergeOptionsChooser::CppQmlAbstractDownloadsMergeOptionsChooser(QObject* parent)
    : AbstractDownloadsMergeOptionsChooser(parent)
{
    // choose passes these records through a queued call, which works only with a type known to
    // Qt's meta-type system.
    AbstractDownloadMergeTaskOptions::registerMetaType();
}

CppQmlAbstractDownloadsMergeOptionsChooser::~CppQmlAbstractDownloadsMergeOptionsChooser()
{
    // The options objects are children: let the hash drop its references
    // before QObject deletes the children.
    m_items.clear();
}

bool CppQmlAbstractDownloadsMergeOptionsChooser::hasPendingNewDownloadIds() const
{
    return !m_items.isEmpty();
}

qlonglong CppQmlAbstractDownloadsMergeOptionsChooser::nextNewDownloadPendingId()
{
    if (m_items.isEmpty())
        return -1;
    // QHash keeps no arrival order, so this is some pending id, not the oldest. The item stays in
    // the hash; shown tells abortChoose that QML knows of it.
    auto it = m_items.begin();
    it->shown = true;
    return it.key();
}

QObject* CppQmlAbstractDownloadsMergeOptionsChooser::choosenOptions(qlonglong id) const
{
    auto it = m_items.constFind(id);
    return it == m_items.cend() ? nullptr : it->choosen.get();
}

QObject* CppQmlAbstractDownloadsMergeOptionsChooser::allOptions(qlonglong id) const
{
    auto it = m_items.constFind(id);
    return it == m_items.cend() ? nullptr : it->all.get();
}

qlonglong CppQmlAbstractDownloadsMergeOptionsChooser::existingDownloadId(qlonglong id) const
{
    auto it = m_items.constFind(id);
    return it == m_items.cend() ? -1 : it->existingDownloadId;
}

void CppQmlAbstractDownloadsMergeOptionsChooser::commit(qlonglong newDownloadId, bool abort)
{
    auto it = m_items.find(newDownloadId);
    if (it == m_items.end())
        return;
    // Copied out because erase destroys the entry; the copy also keeps the options object alive
    // for the reference passed to the signal below.
    const Item item = it.value();
    m_items.erase(it);
    emit pendingNewDownloadIdsCountChanged();
    // A question the engine withdrew wants no answer.
    if (!item.aborted)
        emit choosen(newDownloadId, item.existingDownloadId, abort, item.choosen->options());
}

void CppQmlAbstractDownloadsMergeOptionsChooser::requestAborted(qlonglong newDownloadId)
{
    auto it = m_items.find(newDownloadId);
    // Only a question marked by abortChoose may go this way; a live one still owes the engine an
    // answer through commit.
    if (it == m_items.end() || !it->aborted)
        return;
    m_items.erase(it);
    emit pendingNewDownloadIdsCountChanged();
}

void CppQmlAbstractDownloadsMergeOptionsChooser::choose(qint64 newDownloadId, qint64 existingDownloadId,
                                                        AbstractDownloadMergeTaskOptions choosenOptions,
                                                        AbstractDownloadMergeTaskOptions allOptions)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "choose", Qt::QueuedConnection, Q_ARG(qint64, newDownloadId),
                                  Q_ARG(qint64, existingDownloadId),
                                  Q_ARG(AbstractDownloadMergeTaskOptions, choosenOptions),
                                  Q_ARG(AbstractDownloadMergeTaskOptions, allOptions));
        return;
    }
    Item item;
    item.existingDownloadId = existingDownloadId;
    item.all = makeOptions(allOptions);
    item.choosen = makeOptions(choosenOptions);
    // Stored before the signals, so that their handlers can already look the id up. A second
    // request for the same id replaces the first and starts as not shown.
    m_items.insert(newDownloadId, item);
    emit pendingNewDownloadIdsCountChanged();
    emit gotMergeRequest(newDownloadId, existingDownloadId);
}

void CppQmlAbstractDownloadsMergeOptionsChooser::abortChoose(qint64 newDownloadId, qint64 existingDownloadId)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "abortChoose", Qt::QueuedConnection, Q_ARG(qint64, newDownloadId),
                                  Q_ARG(qint64, existingDownloadId));
        return;
    }
    auto it = m_items.find(newDownloadId);
    if (it == m_items.end())
        return;
    // QML may be showing this question's options, so the item stays and the count is unchanged.
    // Had id 7 not been fetched yet, it would be erased and only the count signal sent.
    if (it->shown) {
        it->aborted = true;
        emit gotAbortMergeRequest(newDownloadId, existingDownloadId);
        return;
    }
    m_items.erase(it);
    emit pendingNewDownloadIdsCountChanged();
}

QSharedPointer<CppQmlAbstractDownloadMergeTaskOptions> CppQmlAbstractDownloadsMergeOptionsChooser::makeOptions(
    const AbstractDownloadMergeTaskOptions& o)
{
    // Children of the chooser, yet released with their item: the QObject
    // parent only keeps QML from taking ownership.
    return QSharedPointer<CppQmlAbstractDownloadMergeTaskOptions>(
        trackQObject(new CppQmlAbstractDownloadMergeTaskOptions(o, this)), &QObject::deleteLater);
}
