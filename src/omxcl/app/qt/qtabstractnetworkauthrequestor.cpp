/*
 * Forwards the parent to QObject; the asking is left to subclasses.
 */
#include "app/qt/qtabstractnetworkauthrequestor.h"

QtAbstractNetworkAuthRequestor::QtAbstractNetworkAuthRequestor(QObject* parent) : QObject(parent) {}

QtAbstractNetworkAuthRequestor::~QtAbstractNetworkAuthRequestor() = default;
