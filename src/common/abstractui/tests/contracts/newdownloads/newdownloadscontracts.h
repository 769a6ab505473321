#pragma once

#include "uicontractengine.h"

class AbstractUiDownloadBuildAndAdd;

// The contract of the build-and-add interface, for every implementation.
// Each answers with the first broken rule, or an empty text.
QString checkUiDownloadBuildAndAddContract(UiContractFixture<AbstractUiDownloadBuildAndAdd> fixture);
