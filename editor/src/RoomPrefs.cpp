/*
 * Keeps per-user preferences in one XML properties file, reached through a process-wide instance
 * that is created on first use. Each setter writes its value and saves right away, and each getter
 * falls back to a default when the key is missing. A separate marker file beside the preferences,
 * guarded by an inter-process lock, lets exactly one process claim the one-time quick-tour offer.
 */
#include "qv/editor/RoomPrefs.h"

namespace qv::room::ui
{
namespace
{
    // The position in this array is the ThemeId value: themeId() casts the index it finds, and
    // setThemeId indexes with the ThemeId, so the order must match the enum.
    const char* const kThemeKeys[] = { "verdant", "aqua", "violet", "amber", "neutral" };
    constexpr const char* kOfferedVersionKey = "quick_tour_offered_version";

    // Written only by explicit saves: never by a timer.
    juce::PropertiesFile::Options fileOptions (const juce::String& applicationName)
    {
        juce::PropertiesFile::Options o;
        o.applicationName = applicationName;
        // -1 turns off JUCE's timed autosave, so files are written only by saveIfNeeded.
        o.millisecondsBeforeSaving = -1;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        return o;
    }
} // namespace

RoomPrefs& RoomPrefs::instance()
{
    // This is a function-local static, constructed on the first call and shared by every caller
    // after that.
    static RoomPrefs prefs (defaultFile());
    return prefs;
}

juce::File RoomPrefs::defaultFile() { return qv::room::locale::roomPrefsFile(); }

RoomPrefs::RoomPrefs (const juce::File& file)
    : properties (std::make_unique<juce::PropertiesFile> (file, fileOptions ("Quorvane Room")))
{
}

RoomPrefs::~RoomPrefs() = default;

void RoomPrefs::save() { properties->saveIfNeeded(); }

void RoomPrefs::store (const juce::String& key, const juce::var& value)
{
    // The property set reports a change only for a new value, so an unchanged value
    // leaves the file alone. An unwritable file fails quietly; the values still serve.
    properties->setValue (key, value);
    properties->saveIfNeeded();
}

qv::ui::ThemeId RoomPrefs::themeId() const
{
    const auto name = properties->getValue ("theme");
    // A missing or unknown name matches no key and falls through to violet.
    for (int i = 0; i < static_cast<int> (std::size (kThemeKeys)); ++i)
        if (name == kThemeKeys[i])
            return static_cast<qv::ui::ThemeId> (i);
    return qv::ui::ThemeId::violet;
}

void RoomPrefs::setThemeId (qv::ui::ThemeId id)
{
    const int i = static_cast<int> (id);
    // An ID outside the array stores nothing, so a value that is not a theme never replaces a
    // saved theme.
    if (i < 0 || i >= static_cast<int> (std::size (kThemeKeys)))
        return; // not a theme: keep what the user chose
    store ("theme", kThemeKeys[i]);
}

bool RoomPrefs::muted() const { return properties->getBoolValue ("muted", false); }
void RoomPrefs::setMuted (bool on) { store ("muted", on); }
bool RoomPrefs::reducedMotion() const { return properties->getBoolValue ("reduced_motion", false); }
void RoomPrefs::setReducedMotion (bool on) { store ("reduced_motion", on); }
bool RoomPrefs::showReflections() const { return properties->getBoolValue ("show_reflections", false); }
void RoomPrefs::setShowReflections (bool on) { store ("show_reflections", on); }
bool RoomPrefs::hintSeen() const { return properties->getBoolValue ("hint_seen", false); }
void RoomPrefs::setHintSeen (bool seen) { store ("hint_seen", seen); }
bool RoomPrefs::tooltipsEnabled() const { return properties->getBoolValue ("tooltips_enabled", true); }
void RoomPrefs::setTooltipsEnabled (bool on) { store ("tooltips_enabled", on); }

qv::room::locale::Units RoomPrefs::units() const
{
    using qv::room::locale::Units;
    const auto name = properties->getValue ("units");
    // Only the two stored words count as a choice. Anything else follows the region, giving
    // imperial for the US and metric otherwise.
    if (name == "imperial")
        return Units::imperial;
    if (name == "metric")
        return Units::metric;
    return qv::room::locale::regionIsUS() ? Units::imperial : Units::metric;
}

bool RoomPrefs::unitsChosen() const
{
    const auto name = properties->getValue ("units");
    return name == "imperial" || name == "metric";
}

void RoomPrefs::setUnits (qv::room::locale::Units units)
{
    using qv::room::locale::Units;
    store ("units", units == Units::imperial ? "imperial" : "metric");
    // The shared flag is updated as well, so code that reads unitsFlag sees the new units without
    // reading the file again.
    qv::room::locale::detail::unitsFlag().store (static_cast<int> (units));
}

// Returns 0 when no width has ever been stored.
int RoomPrefs::editorWidth() const { return properties->getIntValue ("editor_width", 0); }
void RoomPrefs::setEditorWidth (int width) { store ("editor_width", width); }

juce::File RoomPrefs::quickTourMarker() const
{
    const auto& prefs = properties->getFile();
    // The marker is a sibling of the preferences file; for example, Room.xml has
    // Room-quick-tour.xml beside it.
    return prefs.getSiblingFile (prefs.getFileNameWithoutExtension() + "-quick-tour.xml");
}

juce::String RoomPrefs::quickTourLockName() const
{
    // The lock name comes from a hash of the marker's full path, so processes that share one
    // marker also share one lock.
    return "QuorvaneRoomQuickTour-" + juce::String::toHexString (quickTourMarker().getFullPathName().hashCode64());
}

bool RoomPrefs::claimQuickTourOffer()
{
    // Another process holding the lock is making or has made the claim: never wait.
    juce::InterProcessLock lock (quickTourLockName());
    // A zero timeout means the call either gets the lock at once or gives up.
    if (! lock.enter (0))
        return false;

    const auto marker = quickTourMarker();
    // A directory, or a file that cannot be written, could never record the claim, so it is
    // refused before any attempt.
    if (marker.isDirectory() || (marker.existsAsFile() && ! marker.hasWriteAccess()))
        return false;

    juce::PropertiesFile file (marker, fileOptions ("Quorvane Room Quick Tour"));
    if (! file.isValidFile()) // exists but is not a properties file
        return false;
    // Any positive recorded version means the offer has already been made.
    if (file.getIntValue (kOfferedVersionKey, 0) > 0)
        return false;

    file.setValue (kOfferedVersionKey, 1);
    const bool saved = file.saveIfNeeded();
    file.setNeedsToBeSaved (false); // a failed write is not retried when the file closes
    // True only for the call whose write succeeded. Later calls find the stored value and return
    // false, and a failed write returns false too.
    return saved;
}
} // namespace qv::room::ui
