/*
 * Passes the parent to QObject and defines the abstract class's virtual destructor.
 */
#include "app/qt/qtappsystemdefaultwebbrowsermanager.h"

QtAppSystemDefaultWebBrowserManager::QtAppSystemDefaultWebBrowserManager(QObject* parent) : QObject(parent) {}

QtAppSystemDefaultWebBrowserManager::~QtAppSystemDefaultWebBrowserManager() = default;
