/*
 * Takes one host and port through add, replace and remove, and asks the keeper after each step
 * what it knows. Each step builds on the state left by the one before, so their order cannot be
 * changed.
 */
#include "knownsslhostskeepercontract.h"

#include "contractcheck.h"

#include <QCoreApplication>

QString checkKnownSslHostsKeeperContract(QtAbstractKnownSslHostsKeeper& keeper)
{
    ContractCheck c;
    const QtHostAndPort hp("tls.example", 443);
    const QtSslHost accepted(hp, QtSslHostPublicKey("KEY", 1));
    c.expect(!keeper.isKnownHost(accepted), "nothing is known at first");
    keeper.addHost(accepted);
    // Gives a keeper that applies changes through posted events the chance to do so before it is
    // asked.
    QCoreApplication::processEvents();
    c.expect(keeper.isKnownHost(accepted), "an added host is known");
    // The key bytes are the same and only the algorithm differs, 2 instead of 1.
    c.expect(!keeper.isKnownHost(QtSslHost(hp, QtSslHostPublicKey("KEY", 2))), "the algorithm is part of the key");
    c.expect(!keeper.isKnownHost(QtSslHost(hp, QtSslHostPublicKey("OTHER", 1))), "another key is not known");
    c.expect(!keeper.isKnownHost(QtSslHost(QtHostAndPort("tls.example", 8443), accepted.key)),
             "the port is part of the host");

    const QtSslHost renewed(hp, QtSslHostPublicKey("NEW", 1));
    keeper.addHost(renewed);
    QCoreApplication::processEvents();
    c.expect(keeper.isKnownHost(renewed) && !keeper.isKnownHost(accepted), "adding replaces the key of the host");

    // The key passed here is a default one, not the stored "NEW", so a keeper that removes only on
    // a matching key fails the next expectation.
    keeper.removeHost(QtSslHost(hp, QtSslHostPublicKey()));
    QCoreApplication::processEvents();
    c.expect(!keeper.isKnownHost(renewed), "removing forgets the host whatever key is given");
    return c.result();
}
