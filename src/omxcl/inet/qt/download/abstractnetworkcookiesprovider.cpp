/*
 * Registers QNetworkCookie and its list as metatypes during static initialization, so that queued
 * signal connections can carry them between threads.
 */
#include "inet/qt/download/abstractnetworkcookiesprovider.h"

AbstractNetworkCookiesProvider::AbstractNetworkCookiesProvider(QObject* parent) : QObject(parent) {}

AbstractNetworkCookiesProvider::~AbstractNetworkCookiesProvider() = default;

namespace {
const int s_abstractnetworkcookiesproviderRegistered = (qRegisterMetaType<QNetworkCookie>("QNetworkCookie"),
                          qRegisterMetaType<QList<QNetworkCookie>>("QList<QNetworkCookie>"), 0);
}
