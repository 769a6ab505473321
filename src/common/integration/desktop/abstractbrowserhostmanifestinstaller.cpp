/*
 * Gives the installer interface's virtual destructor its single out-of-line definition.
 */
#include "abstractbrowserhostmanifestinstaller.h"

AbstractBrowserhostManifestInstaller::~AbstractBrowserhostManifestInstaller() = default;
