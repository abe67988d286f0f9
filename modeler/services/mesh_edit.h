// The mesh edit a command opens through LWModCommand::editBegin, over the
// active host's primary layer.
#pragma once

#include "host/meshedit.h"

// The local record handed to a CommandSequence server.
LWModCommand *hostModCommand();
