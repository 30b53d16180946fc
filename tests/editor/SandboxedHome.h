#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the whole process, so
// that nothing a test does (preferences, presets, the quick-tour marker) reaches the real
// user's files. Call first in main, before JUCE reads either.
class SandboxedHome
{
public:
    SandboxedHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qv-home-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
            std::abort(); // never fall back to the real home
        folder = pattern;
        setenv ("HOME", folder.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
    }
    ~SandboxedHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }
    SandboxedHome (const SandboxedHome&) = delete;
    SandboxedHome& operator= (const SandboxedHome&) = delete;

    const std::string& path() const { return folder; }

private:
    std::string folder;
};
