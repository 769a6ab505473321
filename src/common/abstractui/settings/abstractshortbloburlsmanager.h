#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Short URLs for bytes that must reach an engine in another process.
class AbstractShortBlobUrlsManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractShortBlobUrlsManager(QObject* parent = nullptr);
    ~AbstractShortBlobUrlsManager() override;

    // 1, 2, 3, ... per manager.
    virtual qint64 nextRequestId() = 0;

public slots:
    // Answered once with generatedUrl(requestId, url).
    virtual void generateBlobUrl(qint64 requestId, QString name, QString mimeType, QByteArray bytes) = 0;

signals:
    void generatedUrl(qint64 requestId, QString url);
};
