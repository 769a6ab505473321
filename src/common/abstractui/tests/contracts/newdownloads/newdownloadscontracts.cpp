#include "newdownloadscontracts.h"

#include "contractcheck.h"

QString checkUiDownloadBuildAndAddContract(UiContractFixture<AbstractUiDownloadBuildAndAdd> fixture)
{
    ContractCheck c;
    c.expect(fixture.object != nullptr, "the fixture holds the object under check");
    return c.result();
}
