#pragma once

#include "inet/qt/download/abstractnewdownloadsrequest.h"

#include <QVariantHash>

// The key/value form of a new-downloads request: "downloads" (entries of
// {"info": record map}), "selectedDownloads" (one byte per selection bit),
// "flags", "source", "sourceWebBrowser" (only with source 1) and
// "preferredDownloadType". Readers accept any map: every entry reads as a
// record, never a null one, and a short selection selects the rest.
QVariantHash toVariantHash(const AbstractNewDownloadsRequest& request);
AbstractNewDownloadsRequest newDownloadsRequestFromVariantHash(const QVariantHash& hash);
