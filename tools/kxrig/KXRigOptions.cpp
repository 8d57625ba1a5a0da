/*
 * Turns the command line into Options and writes the help text. OptionsParse goes through the
 * arguments once, collecting items in a local list, and once it has seen "view" it takes a plain
 * word as the log file. Checks that depend on several arguments wait until the loop is done, so
 * options may stand before or after the words they belong to. Failures return false with a message
 * in error.
 */
#include "KXRigOptions.h"

#include <algorithm>
#include <cstdlib>

namespace KXRig {
namespace {

// Every item of the kind, or every item for none.
void ItemsAdd(const ItemKind* kind, std::vector<const Item*>* items)
{
    for (const Item& item : Items()) {
        if (kind == nullptr || item.kind == *kind)
            items->push_back(&item);
    }
}

// Only the exact lower-case words match; for others the mode keeps its value and the caller
// reports the error.
bool ColourModeParse(const std::string& text, ColourMode* mode)
{
    if (text == "auto")
        *mode = ColourMode::Auto;
    else if (text == "always")
        *mode = ColourMode::Always;
    else if (text == "never")
        *mode = ColourMode::Never;
    else
        return false;
    return true;
}

// Success is read from the error string itself, so it must be empty when OptionsParse is called;
// text left from before would count as a failure.
bool ViewOptionsCheck(const Options& options, std::string* error)
{
    if (options.logFile.empty())
        *error = "view needs a report log (kxrig view [--follow] FILE)";
    else if (!options.rig.empty())
        *error = "view takes no --rig: the log's products make the rig";
    return error->empty();
}

} // namespace

bool ColourWanted(ColourMode mode, bool bTerminal)
{
    // An explicit always or never wins over both NO_COLOR and the kind of output; only auto looks
    // at them.
    if (mode != ColourMode::Auto)
        return mode == ColourMode::Always;
    const char* noColour = std::getenv("NO_COLOR");
    return bTerminal && (noColour == nullptr || noColour[0] == '\0');
}

// Expects a fresh Options, since flags are only ever switched from their defaults and items are
// appended to the list already there. It may return false with some options already set.
bool OptionsParse(int argc, char** argv, Options* options, std::string* error)
{
    std::vector<const Item*> items;
    ItemKind kind = ItemKind::Other;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            // Only sets the flag and goes on, so a wrong argument later on the line still makes
            // the parse fail.
            options->bHelp = true;
        } else if (argument == "--trace") {
            options->bTrace = true;
        } else if (argument == "--fast") {
            options->bFast = true;
        } else if (argument == "--version") {
            options->bVersion = true;
        } else if (argument == "--color" || argument.rfind("--color=", 0) == 0) {
            // "--color=" is 8 characters long, so substr(8) is the mode after it. The bare
            // "--color" has only 7, where substr(8) would throw, but it is replaced by "always",
            // which parses, and so never reaches the message below. A mode must follow the equals
            // sign: in "--color never" the second word is taken as an item.
            if (!ColourModeParse(argument == "--color" ? "always" : argument.substr(8), &options->colour)) {
                *error = "--color takes auto, always or never, not " + argument.substr(8);
                return false;
            }
        } else if (argument == "--follow") {
            options->bFollow = true;
        } else if (argument == "--no-final") {
            options->bFinal = false;
        } else if (argument == "--rig" || argument.rfind("--rig=", 0) == 0) {
            if (argument == "--rig" && i + 1 >= argc) {
                *error = "--rig needs a rig file, \"default\" or \"empty\"";
                return false;
            }
            // The separate form takes the next argument whatever it looks like, even one starting
            // with a dash, and moves i past it so that it is not read again as an item. The check
            // above makes sure there is one.
            options->rig = argument == "--rig" ? argv[++i] : argument.substr(6);
        } else if (argument.rfind("-", 0) == 0) {
            *error = "unknown option " + argument + " (see --help)";
            return false;
        } else if (options->bView) {
            // This branch stands before the item words, so after "view" even a file called "list"
            // or "revs" is taken as the log. Arguments starting with a dash have already been
            // handled as options.
            if (!options->logFile.empty()) {
                *error = "view takes one report log, not also " + argument;
                return false;
            }
            options->logFile = argument;
        } else if (argument == "view" && items.empty() && !options->bListOnly) {
            // "view" has to come before any item or "list". After one of them it falls through to
            // the item lookup, which does not know it and reports an unknown item.
            options->bView = true;
        } else if (argument == "list") {
            options->bListOnly = true;
        } else if (argument == "all") {
            ItemsAdd(nullptr, &items);
        } else if (GroupFind(argument, &kind)) {
            // Group words are tried before item names, so an item named like a group could not be
            // reached by that name.
            ItemsAdd(&kind, &items);
        } else if (const Item* item = ItemFind(argument)) {
            items.push_back(item);
        } else {
            *error = "unknown item " + argument + " (see --help)";
            return false;
        }
    }
    // Checked only now because --rig and --follow may come before or after "view". In this mode
    // the item list stays empty, and the default of running everything is not applied.
    if (options->bView)
        return ViewOptionsCheck(*options, error);
    if (options->bFollow) {
        *error = "--follow belongs to view (kxrig view --follow FILE)";
        return false;
    }
    // No item named means all of them, except with "list", which on its own leaves the list empty.
    if (items.empty() && !options->bListOnly)
        ItemsAdd(nullptr, &items);
    // Each item once, in the order given.
    for (const Item* item : items) {
        // Comparing pointers is enough because all of them point into the one table from Items().
        // The first mention sets the place: "flash all" runs flash first and then the others in
        // table order, and "revs TestLedRevs" gives a single entry.
        if (std::find(options->items.begin(), options->items.end(), item) == options->items.end())
            options->items.push_back(item);
    }
    return true;
}

std::string HelpText()
{
    // The item lines are generated between two raw strings, so the table and the help cannot drift
    // apart; the lines for "all" and "list" are typed by hand to the same column 20 that
    // HelpLineAppend uses at an indent of 2. A closing bracket directly followed by a double quote
    // would end the raw string, so the text must not contain that pair.
    return R"(Usage: kxrig [OPTION...] [ITEM...]
       kxrig view [--follow] [OPTION...] FILE

Runs an application's view of the virtual rig of the simulated machine: lists
the devices with their device information, runs the test client's routines
and force-feedback effects against the virtual wheel, and shows the wheel as
it changes - rev LEDs and flags in their colours, the display's digits drawn
as segments, the ring of light, rumble levels, the force on the axis, the
spring and damper layers, angle, autocenter, tuning-menu setups and the HUD.

In a terminal the view is drawn on the terminal's alternate screen and
redrawn in place, so the scroll-back stays clean; the normal screen comes back
at the end and on Ctrl-C. A compact layout fits 80 x 24; a terminal of at
least 100 columns with room for the wide layout (about 36 rows on the default
rig) gets that one. With --trace, or when standard output is not a terminal,
each decoded report is printed on its own line instead, LED colours by name or
as #RRGGBB. Either way the run ends with the final state. kxrig never reads
standard input, so it runs to completion in scripts and CI.

Items (default: all). The routines' own names work too (TestLedRevs, ...).
  all               every item below, in this order
)" + ItemsHelp() + R"(  list              only list the devices; no other item runs

  kxrig view [--follow] [OPTION...] FILE
                    instead of running items, replay the report log FILE that a
                    program's kit wrote with KX_REPORT_LOG=FILE: each product in
                    the log gets its firmware model, which takes the reports the
                    program wrote and the ones its devices sent, and the view
                    shows the rig as it changed, then its final state. In a
                    terminal the log plays at its own pace (pauses cut to 1 s;
                    --fast: at once). A line that is not what the kit writes is
                    named and skipped.
  --follow          with view: show the program's rig live, each line as it is
                    appended (waits for FILE to appear); Ctrl-C or SIGTERM ends
                    it with the final state

Options:
  --rig FILE        run this rig file instead of the start-up rig; "default" is
                    the built-in rig, "empty" a machine without devices
  --trace           print every decoded report on its own line
  --fast            leave out the routines' waits and run the effects on the
                    simulated clock: a full run takes about 5 seconds instead
                    of about a minute
  --color[=WHEN]    colour the LEDs: auto (the default: in a terminal, unless
                    NO_COLOR is set), always, never
  --no-final        do not print the final state
  --version         print kxrig's version (the kit's) and stop
  -h, --help        show this text

Environment: KX_SIM_RIG chooses the start-up rig (a rig file, "default" or
"empty"); KX_SIM_DEBUG_LEVEL and KX_SIM_DEBUG_OUTPUT=stderr show the kit's log;
NO_COLOR (any value but empty) switches colour off unless --color=always;
KX_REPORT_LOG=FILE makes the kit log every report of the run to FILE, which
kxrig view replays.

Exit status: 0 when the items ran or the log was replayed (skipped lines
included); 1 for a rig that cannot be loaded, an unknown option or item,
items that need a wheel base on a rig without one, or a file that cannot be
read or is no report log.
)";
}

} // namespace KXRig
