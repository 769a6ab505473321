/*
 * Saves records for one scope and follows both the authChanged count and the lookups. The count
 * runs on through the whole check: 0 after the empty record, 1 after the same credentials are
 * saved twice, 2 after they are replaced. Posted events are processed after the saves so that a
 * keeper working through the event loop can catch up.
 */
#include "passwordskeepercontract.h"

#include "contractcheck.h"

#include <QCoreApplication>
#include <QSignalSpy>

QString checkNetworkPasswordsKeeperContract(QtAbstractNetworkPasswordsKeeper& keeper)
{
    ContractCheck c;
    QSignalSpy changed(&keeper, &QtAbstractNetworkPasswordsKeeper::authChanged);
    const QtNetworkAuthScope scope(false, QUrl("https://site.example"), "Members");
    const QtNetworkAuthRecord record("user", "secret");

    keeper.save(scope, QtNetworkAuthRecord(), true);
    QCoreApplication::processEvents();
    c.expect(changed.isEmpty() && keeper.auth(scope, false).isEmpty(), "an empty record is ignored");

    // The two saves differ only in the last argument, which must not make the second one a change.
    keeper.save(scope, record, false);
    keeper.save(scope, record, true);
    QCoreApplication::processEvents();
    c.expect(changed.size() == 1, "saving the same credentials twice signals once");
    // The size test keeps first() from being called on an empty list when no signal came.
    c.expect(changed.size() < 1 || changed.first().first().value<QtNetworkAuthScope>() == scope,
             "authChanged carries the scope");
    c.expect(keeper.auth(scope, false) == record, "the record is found by its exact scope");

    const QtNetworkAuthScope otherRealm(false, scope.rootUrl, "Admins");
    c.expect(keeper.auth(otherRealm, false).isEmpty(), "another realm is another scope");
    c.expect(keeper.auth(otherRealm, true) == record, "anyRealm finds the record of the same URL");
    // URL and realm match the saved scope here, so only the proxy flag can cause the miss.
    c.expect(keeper.auth(QtNetworkAuthScope(true, scope.rootUrl, scope.realm), true).isEmpty(),
             "anyRealm keeps to the proxy flag");
    c.expect(keeper.auth(QtNetworkAuthScope(false, QUrl("https://other.example"), scope.realm), true).isEmpty(),
             "anyRealm keeps to the URL");

    // The user name is empty but the record is not, so a keeper that judges emptiness by the name
    // alone would drop it.
    const QtNetworkAuthRecord passwordOnly("", "only");
    keeper.save(scope, passwordOnly, false);
    QCoreApplication::processEvents();
    c.expect(changed.size() == 2 && keeper.auth(scope, false) == passwordOnly,
             "a record with only a password replaces the held one");
    c.expect(keeper.allAuths().value(scope) == passwordOnly, "allAuths holds every saved record");
    return c.result();
}
