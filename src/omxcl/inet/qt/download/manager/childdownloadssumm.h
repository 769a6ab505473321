#pragma once

#include "inet/qt/download/manager/abstractdownloadsumminfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <array>
#include <set>

// The summaries of one parent's children with their sum kept by differences:
// a change of one child costs that child's fields, not a walk over its
// siblings. foldOnto() gives what adding every child in list order gives; the
// parts of the sum that depend on order walk only the children they concern.
class ChildDownloadsSumm
{
public:
    using Summ = AbstractDownloadSummInfo;

    void reset(const QList<Summ>& children);
    qsizetype size() const { return m_children.size(); }
    const Summ& at(qsizetype position) const { return m_children[position]; }
    void set(qsizetype position, const Summ& child);

    // `acc` with every child added in order, as Summ::add with `options` does.
    void foldOnto(Summ& acc, quint64 options) const;

    // Children read while keeping the sum: their fields counted in or out, and
    // the ones walked by foldOnto(). Tests count them.
    qint64 visits() const { return m_visits; }

private:
    // A (done, total) sum of items whose total may be unknown (-1).
    struct Progress
    {
        qint64 done = 0;
        qint64 effective = 0; // an unknown total counts as its done amount
        qsizetype known = 0;

        void account(qint64 itemDone, qint64 itemTotal, int sign);
        void addTo(qint64& accDone, qint64& accTotal) const;
    };

    // Counts per bit of a mask, with the bits whose count is not 0.
    struct BitCounts
    {
        std::array<qsizetype, 64> counts{};
        quint64 mask = 0;

        void account(quint64 bits, int sign);
    };

    struct TaskProgress
    {
        qsizetype items = 0;
        Progress progress;
    };

    // Errors ordered as the merge picks them: latest first, then list order.
    struct ErrorKey
    {
        QDateTime time;
        qsizetype position;

        bool operator<(const ErrorKey& other) const
        {
            if (other.time < time)
                return true;
            if (time < other.time)
                return false;
            return position < other.position;
        }
    };

    void account(qsizetype position, const Summ& child, int sign);

    QList<Summ> m_children;

    // Of running children only.
    qsizetype m_running = 0;
    qsizetype m_runningNotStopping = 0;
    qint64 m_downloadSpeed = 0;
    qint64 m_uploadSpeed = 0;
    qint64 m_payloadDownloadSpeed = 0;
    qint64 m_payloadUploadSpeed = 0;
    BitCounts m_tasks;
    QHash<AbstractDownloadTask, TaskProgress> m_tasksProgress;
    QtConnectionsMap m_connections;

    qsizetype m_animated = 0;
    qsizetype m_created = 0;
    qsizetype m_createdAllMissing = 0;
    qsizetype m_createdSomeMissing = 0;
    Progress m_bytes;
    Progress m_selectedBytes;
    qint64 m_bytesUploaded = 0;
    qsizetype m_unfinished = 0;
    qsizetype m_finishedStarted = 0;
    qsizetype m_unfinishedStarted = 0;
    qsizetype m_finishedAutoStart = 0;
    qsizetype m_unfinishedAutoStart = 0;
    std::set<ErrorKey> m_errors;
    std::set<qsizetype> m_locked;
    BitCounts m_filesTypes;
    std::set<qsizetype> m_resumeWitnesses;
    qsizetype m_sizeKnownUnfinished = 0;
    qsizetype m_sizeUnknownUnfinished = 0;

    mutable qint64 m_visits = 0;
};
