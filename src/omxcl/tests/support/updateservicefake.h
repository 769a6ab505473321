#pragma once

#include "wwwtestserver.h"

#include <QByteArray>
#include <QString>

// The update service on loopback HTTPS: "/vlt6/checkupdate/" answers with the
// offered version and its installer, which it also serves; requests() is its log.
class UpdateServiceFake : public WwwTestServer
{
    Q_OBJECT
public:
    explicit UpdateServiceFake(QObject* parent = nullptr);

    // An empty version answers an empty body.
    void offer(const QString& version, const QByteArray& installer, const QString& installParameters,
               const QByteArray& installerName = "vlt-setup.bin");
    QString checkUrl() const;
    QList<Request> checks() const;
    QList<Request> installerRequests() const;

private:
    QByteArray m_installerPath;
};
