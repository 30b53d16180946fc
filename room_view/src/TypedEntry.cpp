// The typed size entry: a small text field over the view where a width, height or depth is
// typed in metres or in feet and inches.

#include "RoomViewImpl.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Palette.h"
#include "qv/editor/RoomBridge.h"

namespace qv::room::ui
{
namespace
{
constexpr int kEntryWidth = 130, kEntryHeight = 26;
constexpr int kInset = 4; // the field stays this far inside the view

const char* sizeIdFor (Kind kind)
{
    switch (kind)
    {
        case Kind::wallL:
        case Kind::wallR:
            return "room_width_m";
        case Kind::ceil:
            return "room_height_m";
        case Kind::depth:
            return "room_depth_m";
        default:
            return nullptr;
    }
}

const char* titleFor (Kind kind)
{
    switch (kind)
    {
        case Kind::ceil:
            return "Ceiling height";
        case Kind::depth:
            return "Room depth";
        default:
            return "Room width";
    }
}
} // namespace

void RoomView::Impl::openEntry (Kind kind, juce::Point<float> at)
{
    const char* id = sizeIdFor (kind);
    if (id == nullptr || dimmed)
        return;
    closeEntry();

    entryKind = kind;
    entry = std::make_unique<juce::TextEditor>();
    auto& e = *entry;
    const bool imperial = units == qv::room::locale::Units::imperial;
    e.setFont (archivo (12.5f, true));
    e.setJustification (juce::Justification::centred);
    colourTextEntry (e, paletteFor (owner));
    e.setTitle (titleFor (kind));
    e.setTooltip (imperial ? "Type feet and inches (19' 8\", 19 ft 8 in, 236\") or meters with m."
                           : "Type meters, or feet and inches (19' 8\").");

    const double value = bridge.value (id);
    e.setText (imperial ? qv::room::locale::formatFeetInches (value) : juce::String (value, 2) + " m", false);

    e.onReturnKey = [this] { commitEntry(); };
    e.onEscapeKey = [this] { closeEntry(); };
    e.onFocusLost = [this] { closeEntry(); };

    // A 130 by 26 field centred on the point, kept inside the view (local coordinates).
    const int w = owner.getWidth(), h = owner.getHeight();
    int x = juce::roundToInt (at.x) - kEntryWidth / 2;
    int y = juce::roundToInt (at.y) - kEntryHeight / 2;
    x = std::max (std::min (x, std::max (w - 2 * kInset, kEntryWidth) - (kEntryWidth - kInset)), kInset);
    y = std::max (std::min (y, std::max (h - 2 * kInset, kEntryHeight) - (kEntryHeight - kInset)), kInset);
    owner.addAndMakeVisible (e);
    e.setBounds (x, y, std::min (std::max (w - 2 * kInset, 0), kEntryWidth), std::min (std::max (h - 2 * kInset, 0), kEntryHeight));
    e.selectAll();
    e.grabKeyboardFocus();
}

void RoomView::Impl::closeEntry()
{
    if (entry == nullptr)
        return;
    entryKind = Kind::none;
    // It may be closing from inside its own key or focus callback: detach and hide it now,
    // delete it once that callback has returned.
    auto* closing = entry.get();
    closing->onReturnKey = nullptr;
    closing->onEscapeKey = nullptr;
    closing->onFocusLost = nullptr;
    closedEntries.push_back (std::move (entry));
    closing->setVisible (false);
    owner.removeChildComponent (closing);
    juce::MessageManager::callAsync ([view = juce::Component::SafePointer<RoomView> (&owner), closing]
                                     {
                                         if (view == nullptr)
                                             return;
                                         auto& closed = view->internals().closedEntries;
                                         std::erase_if (closed, [closing] (const auto& e) { return e.get() == closing; });
                                     });
}

bool RoomView::Impl::commitEntry()
{
    if (entry == nullptr)
        return false;
    const char* id = sizeIdFor (entryKind);
    const auto typed = qv::room::locale::parseLength (entry->getText(), units);
    if (id == nullptr || ! typed.has_value())
    {
        // Refused: keep what was typed, selected for retyping.
        entry->selectAll();
        return false;
    }
    {
        RoomBridge::Gesture typing (bridge, { id });
        const auto& range = bridge.param (id)->getNormalisableRange();
        bridge.setValue (id, (float) std::clamp (*typed, (double) range.start, (double) range.end));
    }
    markHintSeen();
    closeEntry();
    resolve (false);
    return true;
}
} // namespace qv::room::ui
