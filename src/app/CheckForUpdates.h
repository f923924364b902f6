#pragma once

#include "app/UpdateCheck.h"

namespace velmora
{
// This edition's entry in the maker's version document.
const char* updateProductKey();

// Asks the maker's site whether a newer version exists and shows the answer in a message box.
// Every caller in the program or plug-in module shares one checker, so at most one check runs at
// a time; a request during a check is dropped. Message thread.
void checkForUpdates();

// The same with a given checker and outcome handler (the shared checker and the message box).
void checkForUpdates (quorin::UpdateCheck& checker,
                      quorin::UpdateCheck::ResultCallback onResult);
} // namespace velmora
