#pragma once

#include <QString>

class AppServerQueryHelper;
class StatsToSendWithAutoUpdate;

// The update-check request: the services' address with "vlt6/checkupdate/",
// the common query, who asked, the portable mark and the statistics.
QString makeUpdateCheckUrl(unsigned initiator, unsigned initiatorId, const AppServerQueryHelper* queryHelper,
                           StatsToSendWithAutoUpdate* stats, bool portable);
