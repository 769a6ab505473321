#pragma once

#include "uicontractengine.h"

class AbstractUiDownloadsManager;

// The contract of the downloads manager interface, for every implementation:
// file-exists questions arrive with their download, file and files, are
// listed while open (each item new and parentless, null outside the count),
// and their answers come back in result pairs with code 0; answers for
// downloads that are gone, unknown actions and ids that are no numbers change
// nothing; removal takes the listed downloads away; calls from another
// thread take effect, in order. The first broken rule, or an empty text.
QString checkUiDownloadsManagerContract(UiContractFixture<AbstractUiDownloadsManager> fixture);
