/*
 * Splits a remote-control link into id and password, stores them and then emits remoteControl(),
 * so a receiver can take the pair at once. Links without an id change nothing.
 */
#include "appurlcallprocessor.h"

#include "appurlcallhandler.h"

#include <QUrlQuery>

AppUrlCallProcessor::AppUrlCallProcessor(QObject* parent) : QObject(parent) {}

void AppUrlCallProcessor::process(const QUrl& url)
{
    if (!AppUrlCallHandler::isRemoteControlUrl(url) || !url.hasQuery())
        return;
    // Split while still encoded, then decoded per value: "id=7&password=a%26b" gives 7 and "a&b".
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (id.isEmpty())
        return;
    m_remoteId = id;
    m_password = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    emit remoteControl();
}

QPair<QString, QString> AppUrlCallProcessor::takeRemoteControlCall()
{
    QPair<QString, QString> call(m_remoteId, m_password);
    m_remoteId.clear();
    m_password.clear();
    return call;
}
