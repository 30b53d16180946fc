#pragma once
// Opening an address in the user's default web browser, behind a replaceable launcher so
// that tests and review tools never start a browser. Message thread only.

#include <juce_core/juce_core.h>

#include <functional>

namespace qv::ui
{
using BrowserLauncher = std::function<bool (const juce::URL&)>;

// Hands the address to the current launcher (by default JUCE's, which runs xdg-open on
// Linux); true when it was handed over.
bool openInBrowser (const juce::URL& address);

// Installs a launcher and returns the one it replaces; an empty one restores JUCE's.
BrowserLauncher setBrowserLauncher (BrowserLauncher launcher);
} // namespace qv::ui
