#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class AbstractIncomingDownloadsProcessor;

// Turns URL texts from the user interface (pasted, imported from a file)
// into one request that is always shown in the new-download dialog.
class UiFrontendIncomingDownloadsTools : public QObject
{
    Q_OBJECT
public:
    explicit UiFrontendIncomingDownloadsTools(QSharedPointer<AbstractIncomingDownloadsProcessor> processor,
                                              QObject* parent = nullptr);

public slots:
    void createIncomingDownload(QStringList urls);

private:
    QSharedPointer<AbstractIncomingDownloadsProcessor> m_processor;
};
