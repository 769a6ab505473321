#pragma once

#include <QMap>

#include "videoinforequest.h"

class DBProvider;

// A previous version's table of video requests by download id.
class VideoInfoRequestsProvider
{
public:
    VideoInfoRequestsProvider(DBProvider* provider, const QString& tableName);

    QMap<qint64, VideoInfoRequest> load();

private:
    DBProvider* m_provider;
    QString m_tableName;
};
