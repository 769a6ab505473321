#include "abstractdownloadsautosaver.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsserializer.h"

#include <QPointer>

AbstractDownloadsAutoSaver::AbstractDownloadsAutoSaver(QSharedPointer<AbstractDownloadsSerializer> serializer,
                                                       QObject* parent)
    : QObject(parent), m_serializer(std::move(serializer))
{
    m_timer.setInterval(DefaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AbstractDownloadsAutoSaver::onTick);
    // What makes a record pending: the keeper's additions and changes.
    const auto infos = m_serializer->infos();
    connect(infos.data(), &AbstractDownloadsInfosKeeper::added, this, &AbstractDownloadsAutoSaver::startTicking);
    connect(infos.data(), &AbstractDownloadsInfosKeeper::changed, this, &AbstractDownloadsAutoSaver::startTicking);
    if (!m_serializer->pendingIds().isEmpty())
        startTicking();
}

void AbstractDownloadsAutoSaver::setTicksByHand(bool byHand)
{
    m_ticksByHand = byHand;
    if (byHand)
        m_timer.stop();
    else if (!m_serializer->pendingIds().isEmpty())
        startTicking();
}

void AbstractDownloadsAutoSaver::startTicking()
{
    if (!m_ticksByHand && !m_timer.isActive())
        m_timer.start();
}

void AbstractDownloadsAutoSaver::onTick()
{
    if (!m_serializer->pendingIds().isEmpty()) {
        m_serializer->saveAll();
        return;
    }
    // Nothing waits: a tick every two seconds woke the engine's thread for
    // nothing. A write still under way may fail and leave its records
    // pending again, with no change to start the ticks.
    if (!m_ticksByHand)
        m_timer.stop();
    m_serializer->whenWritten([self = QPointer<AbstractDownloadsAutoSaver>(this)] {
        if (self && !self->m_serializer->pendingIds().isEmpty())
            self->startTicking();
    });
}
