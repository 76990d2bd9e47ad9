// The compiled-in icon collections "buttons" (":/buttons/...") and
// "res_print" (":/color.png"), registered by the library's load step.
#pragma once

// Registers "buttons", then "res_print"; false when either was refused.
bool registerIconResources();
// Unregisters them in reverse order.
void unregisterIconResources();
