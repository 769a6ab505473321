#pragma once

#include <QByteArray>

// The data root of a web browser kind (the parent of its profiles), UTF-8;
// empty for a kind without a known folder. Whether it exists is not checked.
QByteArray webBrowserDataFolder(int knownWebBrowser);
