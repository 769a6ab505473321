#pragma once

#include "inet/qt/download/manager/abstractdownloadpersistentinfo3.h"

#include <QObject>
#include <QString>
#include <QVariantList>

// What one conversion (to mp3 or to mp4) of a download's files produced.
class AbstractUiDownloadInfo3ConvertResult : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool empty READ empty NOTIFY changed FINAL)
    Q_PROPERTY(QString dir READ dir NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList files READ files NOTIFY changed FINAL)

public:
    using ConvertResult = AbstractDownloadPersistentInfo3::Part;

    explicit AbstractUiDownloadInfo3ConvertResult(QObject* parent = nullptr);
    ~AbstractUiDownloadInfo3ConvertResult() override;

    bool empty() const { return m_result.isEmpty(); }
    QString dir() const { return m_result.dir; }
    // {"path", "size"} per file, in order.
    QVariantList files() const;

    void update(const ConvertResult& result);

signals:
    void changed();

private:
    ConvertResult m_result;
};
