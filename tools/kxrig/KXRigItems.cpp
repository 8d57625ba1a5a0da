/*
 * Holds the table of everything a run can do and the lookups and help text made from it. Each
 * entry's handler takes the Session, gets the wheel's interfaces from it and either calls a test
 * client routine, plays an effect or calls a Session method. ItemFind and GroupFind turn
 * command-line words into entries and kinds, and ItemsHelp walks the same table, so a new entry
 * shows up in all of them.
 */
#include "KXRigItems.h"

#include <algorithm>

#include "KXRigSession.h"
#include "KXSdk.h"
#include "TestClient/KXTestRoutines.h"

namespace KXRig {
namespace {

// A kind the command line names as a whole, with its heading in the help.
struct Group {
    ItemKind kind;
    const char* word;
    const char* help;
};

const Group kGroups[] = {
    {ItemKind::Routine, "routines", "the test client's routines:"},
    {ItemKind::Effect, "effects", "force-feedback effects on the virtual wheel:"},
};

// Null means the kind has no group word; ItemsHelp then lists the item without a heading and with
// the smaller indent.
const Group* GroupOf(ItemKind kind)
{
    for (const Group& group : kGroups) {
        if (group.kind == kind)
            return &group;
    }
    return nullptr;
}

void Flash(Session& s)
{
    TestAllItemsFlash(s.RimRevs());
    TestAllItemsFlash(s.BaseRevs());
    TestAllItemsFlash(s.Flags());
    TestAllItemsFlash(s.SevenSegment());
    TestAllItemsFlash(s.Ring());
}

void Constant(Session& s)
{
    KX_FFB_CONSTANTFORCE constant = {5000};
    // Times in the effect structures are in microseconds, 200000 being the 200 ms attack, while
    // the length passed to EffectPlay is in milliseconds. The attack therefore takes up the first
    // half of the 400 ms. The item's help text in Items() repeats these numbers and has to change
    // with them.
    KX_FFB_ENVELOPE attack = {0, 200000, 5000, 0};
    s.EffectPlay(KX_EFFECTID_CONSTANTFORCE, &constant, sizeof(constant), &attack, 400);
}

void Periodic(Session& s)
{
    // At a period of 200 ms the 400 ms of play hold two full sine waves.
    KX_FFB_PERIODIC sine = {6000, 0, 0, 200000};
    s.EffectPlay(KX_EFFECTID_SINE, &sine, sizeof(sine), nullptr, 400);
}

void Spring(Session& s)
{
    // The second and third values are the coefficients for the two sides of the centre, shown as
    // k+ and k- in the help, and the last is the dead band.
    KX_FFB_CONDITIONAL spring = {0, 10000, -5000, 10000, 10000, 500};
    s.EffectPlay(KX_EFFECTID_SPRING, &spring, sizeof(spring), nullptr, 300);
}

void Damper(Session& s)
{
    KX_FFB_CONDITIONAL damper = {0, 5000, -10000, 10000, 10000, 0};
    s.EffectPlay(KX_EFFECTID_DAMPER, &damper, sizeof(damper), nullptr, 300);
}

// The help's descriptions start after the item names, padded to this width.
constexpr size_t kHelpNameWidth = 18;

void HelpLineAppend(std::string* text, const std::string& indent, const char* name, const std::string& help)
{
    const size_t column = indent.size() + kHelpNameWidth;
    std::string line = indent + name;
    // The name is padded to the column, but at least two spaces follow it even if it is too long.
    // With an indent of 4 the column is 22: "tuning-subscribe" has 16 letters, so its line is 20
    // long and just fits with its two spaces.
    line.resize(std::max(column, line.size() + 2), ' ');
    for (char c : help)
        line += c == '\n' ? "\n" + std::string(column, ' ') : std::string(1, c);
    text->append(line).append("\n");
}

} // namespace

const std::vector<Item>& Items()
{
    // Built on the first call and kept until the program ends, so pointers to its entries stay
    // valid and can be compared to tell items apart, as OptionsParse does. Items of one group must
    // stand next to each other, because ItemsHelp writes a heading each time the group changes.
    static const std::vector<Item> kItems = {
        {"revs", "TestLedRevs", ItemKind::Routine, "(rim rev LEDs; the base's on wheel types 11, 12)",
         [](Session& s) {
             TestLedRevs(s.RimRevs(), s.BaseRevs(), s.WheelInfo().dwRimType, s.WheelInfo().dwWheelType);
         }},
        {"flag-colors", "TestLedFlagColors", ItemKind::Routine, "(rim types 10, and 12 with a button module)",
         [](Session& s) { TestLedFlagColors(s.Wheel(), s.Flags(), s.WheelInfo().dwRimType); }},
        {"seven-segment", "TestSevenSegmentDisplay", ItemKind::Routine, "",
         [](Session& s) { TestSevenSegmentDisplay(s.SevenSegment()); }},
        {"oled", "TestOledDisplay", ItemKind::Routine, "", [](Session& s) { TestOledDisplay(s.Oled()); }},
        {"ring", "TestLedRingOfLight", ItemKind::Routine, "", [](Session& s) { TestLedRingOfLight(s.Ring()); }},
        {"rumble-wheel", "TestRumbleMotorsWheel", ItemKind::Routine, "",
         [](Session& s) { TestRumbleMotorsWheel(s.RumbleWheel()); }},
        {"rumble-pedals", "TestRumbleMotorsPedals", ItemKind::Routine, "(the pedal set, else the wheel's pedal port)",
         [](Session& s) { TestRumbleMotorsPedals(s.RumblePedals()); }},
        {"flag-sequence", "TestLedFlagSequence", ItemKind::Routine, "",
         [](Session& s) { TestLedFlagSequence(s.Flags()); }},
        {"flash", "TestAllItemsFlash", ItemKind::Routine, "on each LED and display interface", Flash},
        {"tuning-subscribe", "TestTuningMenuSubscribe", ItemKind::Routine, "",
         [](Session& s) { TestTuningMenuSubscribe(s.Wheel()); }},
        {"function2", "TestFunction2", ItemKind::Routine, "(reads the tuning menu, prints the angle)",
         [](Session& s) { TestFunction2(s.Wheel()); }},
        {"constant", nullptr, ItemKind::Effect, "constant force +5000, 200 ms attack from 0, 400 ms", Constant},
        {"periodic", nullptr, ItemKind::Effect, "sine, magnitude 6000, period 200 ms, 400 ms", Periodic},
        {"spring", nullptr, ItemKind::Effect, "spring, dead band 500, k+ 10000, k- -5000, 300 ms", Spring},
        {"damper", nullptr, ItemKind::Effect, "damper, k+ 5000, k- -10000, 300 ms", Damper},
        {"wheel", nullptr, ItemKind::Other,
         "wheel commands: angle 540, autocenter on, MPS function 2,\n"
         "then the start-up rotation and MPS function 1 again",
         [](Session& s) { s.WheelCommands(); }},
        {"transducer", nullptr, ItemKind::Other, "transducer effect 2 (10 %, 50 Hz, 1 s), started and stopped",
         [](Session& s) { s.Transducer(); }},
        {"hud", nullptr, ItemKind::Other, "the displays subscribe; values, units and mode 4 are sent",
         [](Session& s) { s.Hud(); }},
    };
    return kItems;
}

const Item* ItemFind(const std::string& name)
{
    for (const Item& item : Items()) {
        // The null check comes first because comparing a std::string with a null pointer is
        // undefined. "revs" and "TestLedRevs" both lead to the same entry.
        if (name == item.name || (item.routine != nullptr && name == item.routine))
            return &item;
    }
    return nullptr;
}

bool GroupFind(const std::string& word, ItemKind* kind)
{
    for (const Group& group : kGroups) {
        if (word == group.word) {
            *kind = group.kind;
            return true;
        }
    }
    // The caller's kind is left as it was when no group matches.
    return false;
}

std::string ItemsHelp()
{
    std::string text;
    const Group* current = nullptr;
    for (const Item& item : Items()) {
        const Group* group = GroupOf(item.kind);
        if (group != nullptr && group != current)
            HelpLineAppend(&text, "  ", group->word, group->help);
        current = group;
        std::string help = item.routine != nullptr ? item.routine : "";
        // The space is added only between two texts that both exist, so "oled" gets just
        // "TestOledDisplay" and an effect just its description. An item's help may be empty but
        // not null, since its first character is read here.
        if (!help.empty() && item.help[0] != '\0')
            help += ' ';
        help += item.help;
        HelpLineAppend(&text, group != nullptr ? "    " : "  ", item.name, help);
    }
    return text;
}

} // namespace KXRig
