#include "abstractdownloadsautosaver.h"

#include "inet/qt/download/manager/abstractdownloadsserializer.h"

AbstractDownloadsAutoSaver::AbstractDownloadsAutoSaver(QSharedPointer<AbstractDownloadsSerializer> serializer,
                                                       QObject* parent)
    : QObject(parent), m_serializer(std::move(serializer))
{
    m_timer.setInterval(DefaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, m_serializer.data(), &AbstractDownloadsSerializer::saveAll);
    m_timer.start();
}
