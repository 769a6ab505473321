#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QTimer>

class AbstractDownloadsSerializer;

// Writes the changed download records every few seconds, in one batch; it
// ticks only while records wait to be written. Network thread.
class AbstractDownloadsAutoSaver : public QObject
{
    Q_OBJECT
public:
    // A running download's progress marks nothing urgent: this bounds how far
    // behind its file a kill leaves the record the next start resumes from.
    static constexpr int DefaultIntervalMs = 2000;

    explicit AbstractDownloadsAutoSaver(QSharedPointer<AbstractDownloadsSerializer> serializer,
                                        QObject* parent = nullptr);

    QTimer& timer() { return m_timer; }
    // Tests tick it by hand, through its timeout(): it then never starts on its own.
    void setTicksByHand(bool byHand);

private:
    void onTick();
    void startTicking();

    QSharedPointer<AbstractDownloadsSerializer> m_serializer;
    QTimer m_timer;
    bool m_ticksByHand = false;
};
