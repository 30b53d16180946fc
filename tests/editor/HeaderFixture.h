#pragma once
// A header bar inside a root that provides the palette, as the editor's root panel does,
// on a fresh processor with its own user preset folder, and ways to reach its controls.

#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/HeaderBar.h"
#include "qv/editor/Palette.h"
#include "qv/editor/PillButton.h"
#include "qv/editor/RoomBridge.h"
#include "qv/ui_kit/AbCompareStrip.h"
#include "qv/ui_kit/BrandLockup.h"

#include "../plugin_core/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace header_test
{
struct Root final : juce::Component, qv::room::ui::PaletteProvider
{
    explicit Root (qv::ui::ThemeId id = qv::ui::ThemeId::violet) { setTheme (id); }
    const qv::room::ui::Palette& palette() const override { return current; }
    void setTheme (qv::ui::ThemeId id) { current = qv::room::ui::makePalette (qv::ui::Theme::forId (id)); }
    void paint (juce::Graphics& g) override { g.fillAll (current.background); }
    qv::room::ui::Palette current = qv::room::ui::makePalette (qv::ui::Theme::forId (qv::ui::ThemeId::violet));
};

template <typename T>
T* childOf (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            return t;
    return nullptr;
}

class HeaderFixture : public testing::Test
{
protected:
    HeaderFixture()
    {
        root.setSize (1100, 48);
        makeHeader();
    }

    void makeHeader()
    {
        header.reset();
        header = std::make_unique<qv::room::ui::HeaderBar> (bridge, presets.get());
        root.addAndMakeVisible (*header);
        header->setTopLeftPosition (0, 0);
    }

    // The pill with this accessibility title; the preset name button is "preset".
    qv::room::ui::PillButton& pill (const juce::String& title)
    {
        for (auto* c : header->getChildren())
            if (auto* p = dynamic_cast<qv::room::ui::PillButton*> (c))
                if (p->getTitle() == title || (title == "preset" && p->getTitle().startsWith ("Preset: ")))
                    return *p;
        ADD_FAILURE() << "no pill " << title;
        static qv::room::ui::PillButton none ({}, qv::room::ui::Icon::none);
        return none;
    }

    qv::ui::AbCompareStrip& strip() { return *childOf<qv::ui::AbCompareStrip> (*header); }
    qv::ui::BrandLockup& lockup() { return *childOf<qv::ui::BrandLockup> (*header); }

    // A complete user edit, as a control makes it.
    void edit (const juce::String& id, float v)
    {
        auto* p = bridge.param (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    }

    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge { processor };
    TempFolder presets;
    Root root;
    std::unique_ptr<qv::room::ui::HeaderBar> header;
};
} // namespace header_test
