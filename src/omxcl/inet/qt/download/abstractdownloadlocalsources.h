#pragma once

struct AbstractDownloadPersistentInfo;

// Whether a download needs no Internet connection: each of its sources (the
// source, the alternative one and every mirror) is on this machine or a
// private network, or it is a local file copied by the local-files module.
class AbstractDownloadLocalSources
{
public:
    static bool areAllLocal(const AbstractDownloadPersistentInfo& info);
};
