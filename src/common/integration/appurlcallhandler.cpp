/*
 * Gives the link handler base class its out-of-line members and the shared test for links.
 */
#include "appurlcallhandler.h"

AppUrlCallHandler::AppUrlCallHandler(QObject* parent) : QObject(parent) {}

AppUrlCallHandler::~AppUrlCallHandler() = default;

bool AppUrlCallHandler::isRemoteControlUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String("vlt") && url.host() == QLatin1String("remote_control");
}
