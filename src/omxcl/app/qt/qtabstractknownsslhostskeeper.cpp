/*
 * Gives the interface its constructor and destructor; subclasses hold the keys.
 */
#include "app/qt/qtabstractknownsslhostskeeper.h"

QtAbstractKnownSslHostsKeeper::QtAbstractKnownSslHostsKeeper(QObject* parent) : QObject(parent) {}

QtAbstractKnownSslHostsKeeper::~QtAbstractKnownSslHostsKeeper() = default;
