/*
 * Registers the struct with Qt's meta-type system, using a static to do it once.
 */
#include "inet/qt/download/downloaderrorallowedtoautoretry.h"

void DownloadErrorAllowedToAutoRetry::registerMetaType()
{
    static const int id = qRegisterMetaType<DownloadErrorAllowedToAutoRetry>("DownloadErrorAllowedToAutoRetry");
    Q_UNUSED(id);
}
