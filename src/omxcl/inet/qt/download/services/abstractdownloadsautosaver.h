#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QTimer>

class AbstractDownloadsSerializer;

// Writes the changed download records every minute. Network thread.
class AbstractDownloadsAutoSaver : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsAutoSaver(QSharedPointer<AbstractDownloadsSerializer> serializer,
                                        QObject* parent = nullptr);

    QTimer& timer() { return m_timer; }

private:
    QSharedPointer<AbstractDownloadsSerializer> m_serializer;
    QTimer m_timer;
};
