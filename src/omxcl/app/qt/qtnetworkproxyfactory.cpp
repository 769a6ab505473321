/*
 * Passes the parent to QObject and defines the virtual destructor.
 */
#include "app/qt/qtnetworkproxyfactory.h"

QtNetworkProxyFactory::QtNetworkProxyFactory(QObject* parent) : QObject(parent) {}

QtNetworkProxyFactory::~QtNetworkProxyFactory() = default;
