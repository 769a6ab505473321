#pragma once

// Registers the download value types by name for queued signals, each name
// once; any number of calls. Every downloads module calls it on construction,
// so that its signals work whatever the process loaded first.
void registerDownloadsMetaTypes();
