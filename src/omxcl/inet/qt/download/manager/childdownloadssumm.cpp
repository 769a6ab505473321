/*
 * Keeps the sum of a parent's child summaries as counters, bit counts and ordered sets that can be
 * added to and subtracted from. reset() counts in a whole list; set() counts one old child out and
 * its replacement in, both through account(), which must see exactly the same values on the way
 * out as on the way in. foldOnto() then merges the kept sum into a summary without changing it.
 * Plain totals are applied directly, while errors, locks and resume support go back to the stored
 * children by position.
 */
#include "inet/qt/download/manager/childdownloadssumm.h"

#include "inet/qt/download/qtconnectionsmap.h"

#include <bit>

// Keeps known apart from effective, because the sum has a total as soon as one item has one. Items
// (10, 100) and (5, -1) give done 15, effective 105 and known 1, so addTo() adds (15, 105). With
// the second item alone known is 0 and it adds (5, -1).
void ChildDownloadsSumm::Progress::account(qint64 itemDone, qint64 itemTotal, int sign)
{
    done += sign * itemDone;
    effective += sign * (itemTotal == -1 ? itemDone : itemTotal);
    if (itemTotal != -1)
        known += sign;
}

void ChildDownloadsSumm::Progress::addTo(qint64& accDone, qint64& accTotal) const
{
    // Summing pairs is order-free: one pair for all of them adds the same.
    Summ::addProgress(accDone, accTotal, done, known > 0 ? effective : -1);
}

// Counts let a bit leave the mask only when its last holder goes, which an OR of the children
// could not tell. Adding 0b110 twice and taking 0b010 out once leaves the mask at 0b110; taking
// 0b010 out again makes it 0b100. Each round of the loop handles the lowest set bit and clears it.
void ChildDownloadsSumm::BitCounts::account(quint64 bits, int sign)
{
    while (bits) {
        const int bit = std::countr_zero(bits);
        bits &= bits - 1;
        counts[size_t(bit)] += sign;
        if (counts[size_t(bit)] == 0)
            mask &= ~(quint64(1) << bit);
        else
            mask |= quint64(1) << bit;
    }
}

void ChildDownloadsSumm::reset(const QList<Summ>& children)
{
    // The visit count goes on across a reset, so it is carried over the assignment that clears
    // everything else.
    const qint64 visits = m_visits;
    *this = ChildDownloadsSumm();
    m_visits = visits;
    m_children = children;
    for (qsizetype i = 0; i < m_children.size(); ++i)
        account(i, m_children[i], 1);
}

void ChildDownloadsSumm::set(qsizetype position, const Summ& child)
{
    // The old child must be counted out while it is still stored, since its values are what was
    // counted in.
    account(position, m_children[position], -1);
    m_children[position] = child;
    account(position, child, 1);
}

void ChildDownloadsSumm::account(qsizetype position, const Summ& child, int sign)
{
    ++m_visits;
    const auto count = [sign](qsizetype& counter, bool on) {
        if (on)
            counter += sign;
    };
    const auto member = [sign](auto& set, const auto& key, bool on) {
        if (!on)
            return;
        if (sign > 0)
            set.insert(key);
        else
            set.erase(key);
    };

    if (child.live->running) {
        const AbstractDownloadLiveState& live = child.live;
        m_running += sign;
        count(m_runningNotStopping, !live.stopping);
        m_downloadSpeed += sign * live.downloadSpeed;
        m_uploadSpeed += sign * live.uploadSpeed;
        m_payloadDownloadSpeed += sign * live.payloadDownloadSpeed;
        m_payloadUploadSpeed += sign * live.payloadUploadSpeed;
        m_tasks.account(live.tasks, sign);
        for (auto it = live.tasksProgress.cbegin(); it != live.tasksProgress.cend(); ++it) {
            TaskProgress& task = m_tasksProgress[it.key()];
            task.items += sign;
            task.progress.account(it->first, it->second, sign);
            // An entry left with no items would make foldOnto() add this task to the result though
            // no running child has it.
            if (task.items == 0)
                m_tasksProgress.remove(it.key());
        }
        applyConnectionsDelta(m_connections, live.connections, sign > 0);
    }
    count(m_animated, child.animated);
    count(m_created, child.hasCreatedFiles);
    count(m_createdAllMissing, child.hasCreatedFiles && child.allFilesMissing);
    count(m_createdSomeMissing, child.hasCreatedFiles && child.someFilesMissing);
    m_bytes.account(child.bytesDownloaded, child.size, sign);
    m_selectedBytes.account(child.selectedBytesDownloaded, child.selectedSize, sign);
    m_bytesUploaded += sign * child.bytesUploaded;
    count(m_unfinished, !child.finished);
    count(m_finishedStarted, child.finished && child.startedFinished);
    count(m_unfinishedStarted, !child.finished && child.startedUnfinished);
    count(m_finishedAutoStart, child.finished && child.autoStartFinished);
    count(m_unfinishedAutoStart, !child.finished && child.autoStartUnfinished);
    // The position in the key keeps two children with the same error time as separate entries, so
    // removing one leaves the other.
    member(m_errors, ErrorKey{child.errorTime, position}, child.error.code != 0);
    member(m_locked, position, !child.lockReason.isEmpty());
    m_filesTypes.account(quint64(child.allFilesTypes), sign);
    member(m_resumeWitnesses, position, child.countsForResumeSupport());
    count(m_sizeKnownUnfinished, child.sizeKnownUnfinished);
    count(m_sizeUnknownUnfinished, child.sizeUnknownUnfinished);
}

void ChildDownloadsSumm::foldOnto(Summ& acc, quint64 options) const
{
    if (m_running > 0) {
        AbstractDownloadLiveState& live = acc.live.edit();
        // A group is stopping only while every running item is.
        if (!live.running) {
            live.running = true;
            // With three running children of which two are stopping, m_runningNotStopping is 1 and
            // the group is not stopping. If acc was already running, its own stopping stays unless
            // a child here is not stopping.
            live.stopping = m_runningNotStopping == 0;
        } else if (m_runningNotStopping > 0) {
            live.stopping = false;
        }
        live.downloadSpeed += m_downloadSpeed;
        live.uploadSpeed += m_uploadSpeed;
        live.payloadDownloadSpeed += m_payloadDownloadSpeed;
        live.payloadUploadSpeed += m_payloadUploadSpeed;
        live.tasks |= m_tasks.mask;
        for (auto it = m_tasksProgress.cbegin(); it != m_tasksProgress.cend(); ++it) {
            auto mine = live.tasksProgress.find(it.key());
            // A task that acc does not have yet starts as nothing done of an unknown total, and
            // then takes the children's pair.
            if (mine == live.tasksProgress.end())
                mine = live.tasksProgress.insert(it.key(), {0, -1});
            it->progress.addTo(mine->first, mine->second);
        }
        applyConnectionsDelta(live.connections, m_connections, true);
    }

    acc.animated |= m_animated > 0;

    if (m_created > 0) {
        // Must come before hasCreatedFiles is set below: an acc without created files has no say,
        // whatever its allFilesMissing holds. Two children with created files, one of them with
        // all files missing, give 1 == 2, so the result is false.
        acc.allFilesMissing = (!acc.hasCreatedFiles || acc.allFilesMissing) && m_createdAllMissing == m_created;
        acc.someFilesMissing |= m_createdSomeMissing > 0;
        acc.hasCreatedFiles = true;
    }

    m_bytes.addTo(acc.bytesDownloaded, acc.size);
    m_selectedBytes.addTo(acc.selectedBytesDownloaded, acc.selectedSize);
    acc.bytesUploaded += m_bytesUploaded;

    acc.finished = acc.finished && m_unfinished == 0;

    // A Keep option leaves acc's own flag as it is, whatever the children say. Without it a child
    // can only turn the flag on, and only the flag that matches the child's own finished state was
    // counted.
    if (!(options & Summ::KeepStartedFinished) && m_finishedStarted > 0)
        acc.startedFinished = true;
    if (!(options & Summ::KeepStartedUnfinished) && m_unfinishedStarted > 0)
        acc.startedUnfinished = true;
    if (!(options & Summ::KeepAutoStartFinished) && m_finishedAutoStart > 0)
        acc.autoStartFinished = true;
    if (!(options & Summ::KeepAutoStartUnfinished) && m_unfinishedAutoStart > 0)
        acc.autoStartUnfinished = true;

    if (!m_errors.empty()) {
        // The first key holds the latest time and, among equal times, the lowest position, so one
        // merge stands for all the children's errors.
        const Summ& latest = m_children[m_errors.begin()->position];
        Summ::mergeError(acc.error, acc.errorTime, latest.error, latest.errorTime);
    }

    // The set iterates in ascending position, which is list order, so locks are added as a walk
    // over all children would add them.
    for (qsizetype position : m_locked) {
        ++m_visits;
        acc.addLockOf(m_children[position]);
    }

    acc.allFilesTypes |= qint64(m_filesTypes.mask);

    for (qsizetype position : m_resumeWitnesses) {
        // 2 and any value but 0 and 1 are never left.
        if (acc.resumeSupport != 0 && acc.resumeSupport != 1)
            break;
        ++m_visits;
        acc.addResumeSupportOf(m_children[position]);
    }

    acc.sizeKnownUnfinished |= m_sizeKnownUnfinished > 0;
    acc.sizeUnknownUnfinished |= m_sizeUnknownUnfinished > 0;
}
