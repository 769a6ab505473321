#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QTimer>

class AbstractDownloadsSerializer;

// Writes the changed download records every few seconds, in one batch.
// Network thread.
class AbstractDownloadsAutoSaver : public QObject
{
    Q_OBJECT
public:
    // A running download's progress marks nothing urgent: this bounds how far
    // behind its file a kill leaves the record the next start resumes from.
    // Only changed records are written, so an idle tick costs nothing.
    static constexpr int DefaultIntervalMs = 2000;

    explicit AbstractDownloadsAutoSaver(QSharedPointer<AbstractDownloadsSerializer> serializer,
                                        QObject* parent = nullptr);

    QTimer& timer() { return m_timer; }

private:
    QSharedPointer<AbstractDownloadsSerializer> m_serializer;
    QTimer m_timer;
};
