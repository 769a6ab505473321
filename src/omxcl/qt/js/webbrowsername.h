#pragma once

#include <QString>

// The name under which scripts see a known web browser kind; empty for none.
QString webBrowserName(int knownWebBrowser);
