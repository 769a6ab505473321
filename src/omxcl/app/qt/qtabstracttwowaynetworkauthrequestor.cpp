/*
 * Forwards the parent to the base requestor; asking and answering are left to subclasses.
 */
#include "app/qt/qtabstracttwowaynetworkauthrequestor.h"

QtAbstractTwoWayNetworkAuthRequestor::QtAbstractTwoWayNetworkAuthRequestor(QObject* parent) : QtAbstractNetworkAuthRequestor(parent) {}

QtAbstractTwoWayNetworkAuthRequestor::~QtAbstractTwoWayNetworkAuthRequestor() = default;
