/*
 * Keeps each question under its pair of new and existing download id. A question waits in
 * m_delayed while there is no chooser and sits in m_pending, with the choosers asked, until it is
 * answered or withdrawn. Answers come back through the choosen signal of each chooser, connected
 * in addChooser().
 */
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"

#include <QThread>

UnitedDownloadsMergeOptionsChooser::UnitedDownloadsMergeOptionsChooser(QObject* parent)
    : AbstractDownloadsMergeOptionsChooser(parent)
{
    AbstractDownloadMergeTaskOptions::registerMetaType();
}

UnitedDownloadsMergeOptionsChooser::~UnitedDownloadsMergeOptionsChooser() = default;

void UnitedDownloadsMergeOptionsChooser::choose(qint64 newDownloadId, qint64 existingDownloadId,
                                                AbstractDownloadMergeTaskOptions choosenOptions,
                                                AbstractDownloadMergeTaskOptions allOptions)
{
    const Key key(newDownloadId, existingDownloadId);
    if (m_choosers.isEmpty()) {
        // Asking again about the same pair replaces the waiting options, so only the latest
        // question is passed on.
        m_delayed.insert(key, Question(choosenOptions, allOptions));
        return;
    }
    const QList<ChooserPtr> asked = m_choosers;
    // Stored before any chooser is called: one may answer from within choose(), and onChoosen()
    // ignores an answer whose key it cannot find.
    m_pending.insert(key, asked);
    for (const ChooserPtr& chooser : asked)
        chooser->choose(newDownloadId, existingDownloadId, choosenOptions, allOptions);
}

void UnitedDownloadsMergeOptionsChooser::abortChoose(qint64 newDownloadId, qint64 existingDownloadId)
{
    const Key key(newDownloadId, existingDownloadId);
    m_delayed.remove(key);
    // Taken out before the choosers are told, so an answer sent in reaction finds no key and is
    // ignored.
    const QList<ChooserPtr> asked = m_pending.take(key);
    for (const ChooserPtr& chooser : asked)
        chooser->abortChoose(newDownloadId, existingDownloadId);
}

void UnitedDownloadsMergeOptionsChooser::onChoosen(qint64 newDownloadId, qint64 existingDownloadId, bool abort,
                                                   AbstractDownloadMergeTaskOptions choosenOptions)
{
    const Key key(newDownloadId, existingDownloadId);
    const auto it = m_pending.find(key);
    if (it == m_pending.end())
        return; // answered or withdrawn already: the first answer won
    const QList<ChooserPtr> asked = it.value();
    m_pending.erase(it);
    // sender() is the chooser whose signal is being handled; it already knows its answer and is
    // not told to abort.
    if (auto* answering = qobject_cast<AbstractDownloadsMergeOptionsChooser*>(sender())) {
        for (const ChooserPtr& chooser : asked) {
            if (chooser.data() != answering)
                chooser->abortChoose(newDownloadId, existingDownloadId);
        }
    }
    emit choosen(newDownloadId, existingDownloadId, abort, choosenOptions);
}

void UnitedDownloadsMergeOptionsChooser::addChooser(QSharedPointer<AbstractDownloadsMergeOptionsChooser> chooser)
{
    if (QThread::currentThread() != thread()) {
        // The lambda holds a shared pointer, which keeps the chooser alive until the call runs in
        // this object's thread.
        QMetaObject::invokeMethod(this, [this, chooser] { addChooser(chooser); }, Qt::QueuedConnection);
        return;
    }
    if (!chooser)
        return;
    m_choosers.append(chooser);
    connect(chooser.data(), &AbstractDownloadsMergeOptionsChooser::choosen, this,
            &UnitedDownloadsMergeOptionsChooser::onChoosen);
    if (m_delayed.isEmpty())
        return;
    // m_delayed is emptied before the questions are asked again. As m_choosers now has an entry,
    // choose() sends them on instead of delaying them.
    const QHash<Key, Question> delayed = std::exchange(m_delayed, {});
    for (auto it = delayed.cbegin(); it != delayed.cend(); ++it)
        choose(it.key().first, it.key().second, it.value().first, it.value().second);
}

void UnitedDownloadsMergeOptionsChooser::removeChooser(QSharedPointer<AbstractDownloadsMergeOptionsChooser> chooser)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, chooser] { removeChooser(chooser); }, Qt::QueuedConnection);
        return;
    }
    if (!chooser || !m_choosers.removeOne(chooser))
        return;
    // From here on an answer by this chooser no longer arrives, so it must also leave the lists of
    // open questions.
    disconnect(chooser.data(), nullptr, this, nullptr);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        it.value().removeAll(chooser);
        // Nobody is left to answer: the question is dropped without an answer.
        if (it.value().isEmpty())
            it = m_pending.erase(it);
        else
            ++it;
    }
}
