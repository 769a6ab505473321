#pragma once

#include "inet/qt/download/abstractnewdownloadsrequest.h"

#include <QVariantHash>

// The key/value form of a new-downloads request: "downloads" (entries of
// {"info": record map}), "selectedDownloads" (one byte per selection bit),
// "flags", "source", "sourceWebBrowser" (only with source 1) and
// "preferredDownloadType". Readers accept any map: every entry reads as a
// record, never a null one, and a short selection selects the rest.
QVariantHash toVariantHash(const AbstractNewDownloadsRequest& request);
// By value: a caller that moves its message in has each link's entries freed
// once read, so a list of thousands of links is never held twice.
AbstractNewDownloadsRequest newDownloadsRequestFromVariantHash(QVariantHash hash);

// The same map with the links as one byte string of compact records
// ("downloadsRecords", their form in "downloadsRecordsForm") in place of
// "downloads": thousands of links are read without a map per link. A reader
// that knows only "downloads" finds no link in it.
QVariantHash toCompactVariantHash(const AbstractNewDownloadsRequest& request);
// Either form. False, with `why` and no link in `request`, when the links'
// bytes are of an unknown form, cut short or malformed.
bool newDownloadsRequestFromVariantHash(QVariantHash hash, AbstractNewDownloadsRequest* request, QString* why);
