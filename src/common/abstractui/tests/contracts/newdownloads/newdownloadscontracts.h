#pragma once

#include "uicontractengine.h"

class AbstractUiDownloadBuildAndAdd;
class AbstractUiDownloadResourceVersionSelector;
class AbstractUiNewDownloadsRequests;

// The contract of the build-and-add interface, for every implementation:
// answers carry the request id, failures come in pairs with the reporting
// rule, kept objects stay the same, made ones are new and parentless,
// unknown ids and indices give 0, false or null, calls from another thread
// take effect in order. `requests` makes the requests. The first broken
// rule, or an empty text.
QString checkUiDownloadBuildAndAddContract(UiContractFixture<AbstractUiDownloadBuildAndAdd> fixture,
                                           AbstractUiNewDownloadsRequests& requests);

// Reads outside the versions give no version; a selection comes back by
// signal and reads as set; an index outside the versions changes nothing.
// Changes the selection.
QString checkUiResourceVersionSelectorContract(AbstractUiDownloadResourceVersionSelector& selector);
