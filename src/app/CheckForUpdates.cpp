#include "app/CheckForUpdates.h"

#include "app/AppVersion.h"
#include "app/SiteAddress.h"
#include "app/UpdateResultBox.h"
#include "processor/Edition.h"

namespace velmora
{
const char* updateProductKey()
{
    return isMidiEdition ? "velmora-midi" : "velmora";
}

void checkForUpdates (quorin::UpdateCheck& checker, quorin::UpdateCheck::ResultCallback onResult)
{
    checker.check (updateProductKey(), appVersion, std::move (onResult));
}

void checkForUpdates()
{
    // Made on the first check and stopped when the program's or module's static objects go.
    static quorin::UpdateCheck checker ({ "https", siteHost, 0 });
    checkForUpdates (checker, [] (quorin::UpdateCheck::Result result) { showUpdateResult (std::move (result)); });
}
} // namespace velmora
