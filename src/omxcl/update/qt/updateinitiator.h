#pragma once

// Who started an update run: the numbers of QtUpdate::Initiator.
using update_initiator = int;
