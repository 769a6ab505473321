/*
 * Forwards the parent to QObject; storing and finding records is left to subclasses.
 */
#include "app/qt/qtabstractnetworkpasswordskeeper.h"

QtAbstractNetworkPasswordsKeeper::QtAbstractNetworkPasswordsKeeper(QObject* parent) : QObject(parent) {}

QtAbstractNetworkPasswordsKeeper::~QtAbstractNetworkPasswordsKeeper() = default;
