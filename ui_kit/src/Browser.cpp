#include "qv/ui_kit/Browser.h"

#include <utility>

namespace qv::ui
{
namespace
{
BrowserLauncher& installedLauncher()
{
    static BrowserLauncher launcher;
    return launcher;
}
} // namespace

bool openInBrowser (const juce::URL& address)
{
    // A copy, so a launcher may replace itself while it runs.
    const BrowserLauncher launcher = installedLauncher();
    if (launcher)
        return launcher (address);
    return address.launchInDefaultBrowser();
}

BrowserLauncher setBrowserLauncher (BrowserLauncher launcher)
{
    return std::exchange (installedLauncher(), std::move (launcher));
}
} // namespace qv::ui
