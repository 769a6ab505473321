#pragma once

#include "inet/qt/download/abstractdownloadmergeoptions.h"

#include <QMetaType>
#include <QVariantHash>

// A choice about a duplicate download. In a question the flags that are true
// are the offered choices and `mo` the offered module options; in an answer
// they are what was chosen.
struct AbstractDownloadMergeTaskOptions
{
    AbstractDownloadMergeOptions mo;
    bool start = false;   // start the existing download after the merge
    bool restart = false; // leave the existing download unstarted after the merge
    bool dontMergeJustAddNew = false;

    bool operator==(const AbstractDownloadMergeTaskOptions&) const = default;

    // Key/value form: "mo" {"options"}, "dontMergeJustAddNew", "restart", "start".
    QVariantHash toVariantHash() const;
    static AbstractDownloadMergeTaskOptions fromVariantHash(const QVariantHash& hash);

    // Once per process, so that the value travels through queued calls.
    static void registerMetaType();
};

Q_DECLARE_METATYPE(AbstractDownloadMergeTaskOptions)
