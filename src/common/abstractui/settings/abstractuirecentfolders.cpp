/*
 * Provides construction and destruction; derived classes store the list and keep its order.
 */
#include "settings/abstractuirecentfolders.h"

AbstractUiRecentFolders::AbstractUiRecentFolders(QObject* parent) : QObject(parent) {}

AbstractUiRecentFolders::~AbstractUiRecentFolders() = default;
