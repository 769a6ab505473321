/*
 * Keeps one switch per menu entry and compares them all, so one changed switch makes two records
 * unequal.
 */
#pragma once

#include "update/qt/omxserializable.h"

// Which context-menu entries the extension offers.
class WebExtensionBrowserMenuSettings : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
    // A member added below belongs here too, or a change to it goes unnoticed.
    bool operator==(const WebExtensionBrowserMenuSettings& o) const
    {
        return dllink == o.dllink && dlall == o.dlall && dlselected == o.dlselected && dlvideo == o.dlvideo
            && dlpage == o.dlpage && dlYtChannel == o.dlYtChannel;
    }

    bool dllink = true;
    bool dlall = true;
    bool dlselected = true;
    bool dlvideo = true;
    // The one entry that is off by default.
    bool dlpage = false;
    bool dlYtChannel = true;
};
