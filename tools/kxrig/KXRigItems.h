// kxrig's items: what a run can do, each with its name, kind, help text and
// handler. The command line, --help, the order of a run of everything and
// the dispatch all come from this one table.
#pragma once

#include <string>
#include <vector>

namespace KXRig {

class Session;

// The test client's routines and the force-feedback effects are groups that
// the command line names as a whole; the other items stand alone.
enum class ItemKind { Routine, Effect, Other };

struct Item {
    const char* name;    // as the command line names it
    const char* routine; // the test client's routine it runs, a name for it too; or null
    ItemKind kind;
    const char* help;    // after the routine's name, if any; a line break goes on under the first line
    void (*handler)(Session& session);
};

// Every item, in the order a run of everything takes.
const std::vector<Item>& Items();
// The item named so, or whose routine is; null for none.
const Item* ItemFind(const std::string& name);
// The kind a group word ("routines", "effects") names; false for other words.
bool GroupFind(const std::string& word, ItemKind* kind);
// The help's lines for the items and their groups, in table order.
std::string ItemsHelp();

} // namespace KXRig
