// Rig files: JSON read with nlohmann's SAX interface so that every field
// keeps the line it was written on, then checked field by field into a
// RigLayout. Nothing is built here, so a file with an error builds nothing.
#include "rig/KXRigLayout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>

#include "KXDeviceTypes.h"
#include "rig/KXRigProducts.h"

namespace KXRig {
namespace {

using Json = nlohmann::json;

// Offsets of the line starts, for the line of a position in the text.
class LineMap {
public:
    explicit LineMap(const std::string& text)
    {
        // The first line starts at offset 0 with no line break before it. This entry also keeps
        // LineOf from returning less than 1.
        m_starts.push_back(0);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n')
                m_starts.push_back(i + 1);
        }
    }
    int LineOf(size_t offset) const
    {
        return static_cast<int>(std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin());
    }

private:
    std::vector<size_t> m_starts;
};

// Reads the text for the parser and notes how far it has read, which tells
// the handler where each token ends.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The counter belongs to RigParse and is shared by all copies of the iterator and by the
    // RigSaxHandler, so it must outlive them.
    CountingIterator(const char* base, size_t offset, size_t* pRead) : m_base(base), m_offset(offset), m_pRead(pRead) {}
    reference operator*() const { return m_base[m_offset]; }
    CountingIterator& operator++()
    {
        ++m_offset;
        // Only the furthest position counts, so a copy of the iterator that lags behind cannot
        // move the counter back.
        if (m_offset > *m_pRead)
            *m_pRead = m_offset;
        return *this;
    }
    // Comparing offsets is enough because both ends of the range are built on the same text.
    bool operator==(const CountingIterator& other) const { return m_offset == other.m_offset; }
    bool operator!=(const CountingIterator& other) const { return m_offset != other.m_offset; }

private:
    const char* m_base;
    size_t m_offset;
    size_t* m_pRead;
};

std::string FieldJoin(const std::string& path, const std::string& key)
{
    // The root's path is empty, so a top-level field is "devices" and not ".devices".
    return path.empty() ? key : path + "." + key;
}

// Builds the document and a line for every field path ("devices[1].product").
class RigSaxHandler : public nlohmann::json_sax<Json> {
public:
    // The counter is kept as a pointer because it moves on while the parser runs; each event reads
    // it anew to learn its line.
    RigSaxHandler(const std::string& text, const size_t* pRead) : m_lines(text), m_pRead(pRead) {}

    // The flag passed to Place tells whether the token is a number, which changes how its line is
    // worked out. These handlers return true, which lets the parser go on.
    bool null() override { return Place(Json(nullptr), false); }
    bool boolean(bool value) override { return Place(Json(value), false); }
    bool number_integer(number_integer_t value) override { return Place(Json(value), true); }
    bool number_unsigned(number_unsigned_t value) override { return Place(Json(value), true); }
    bool number_float(number_float_t value, const string_t&) override { return Place(Json(value), true); }
    bool string(string_t& value) override { return Place(Json(value), false); }
    bool binary(binary_t&) override { return Place(Json(nullptr), false); }

    // The size is ignored: JSON text does not announce how many elements follow, so the containers
    // grow as values arrive.
    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& value) override
    {
        // Keys occur only inside an object, so the top frame exists and is that object.
        Frame& frame = m_stack.back();
        // Without this test the second value would silently replace the first in Insert. Returning
        // false stops the parser, and RigParse then reports the error noted here.
        if (frame.pNode->contains(value)) {
            m_errorLine = LineHere(false);
            m_errorField = FieldJoin(frame.path, value);
            m_errorText = "the field is given twice";
            return false;
        }
        frame.key = value;
        // The line is taken now, when the key's closing quote has just been read, since the value
        // may stand on a later line.
        frame.keyLine = LineHere(false);
        frame.bKeyPending = true;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override
    {
        // The library's position counts the characters read, so the last one read is at the
        // position less 1. Zero is kept as it is to avoid wrapping around.
        m_errorLine = m_lines.LineOf(position == 0 ? 0 : position - 1);
        m_errorField = CurrentField();
        // The library's text begins with its own prefix and position.
        std::string text = ex.what();
        const size_t column = text.find("column ");
        const size_t colon = column == std::string::npos ? std::string::npos : text.find(": ", column);
        m_errorText = colon == std::string::npos ? text : text.substr(colon + 2);
        return false;
    }

    Json& Root() { return m_root; }
    const std::map<std::string, int>& Lines() const { return m_lines_by_field; }
    int ErrorLine() const { return m_errorLine; }
    const std::string& ErrorField() const { return m_errorField; }
    const std::string& ErrorText() const { return m_errorText; }

private:
    // One open object or array. pNode leads into the document and stays valid because a container
    // gets its next element only after the child opened inside it has been closed and its frame
    // removed.
    struct Frame {
        Json* pNode;
        std::string path;
        // The index the next array element will get; unused in an object.
        size_t nextIndex = 0;
        std::string key;
        int keyLine = 0;
        // True from a key until its value is stored, so that an error between the two is blamed on
        // that key and not on the whole object.
        bool bKeyPending = false;
    };

    // A number is known only once the character after it has been read.
    int LineHere(bool bNumber) const
    {
        const size_t read = *m_pRead;
        // With a number's last digit at offset 6 and a comma at 7, eight characters have been
        // read, and 8 - 2 leads back to the digit. Other tokens end on the last character read.
        // Too few characters read give offset 0.
        const size_t back = bNumber ? 2 : 1;
        return m_lines.LineOf(read >= back ? read - back : 0);
    }

    std::string CurrentField() const
    {
        // Nothing is open before the first value and after the last, so there is no field to name.
        if (m_stack.empty())
            return "";
        const Frame& frame = m_stack.back();
        if (frame.pNode->is_object())
            return frame.bKeyPending ? FieldJoin(frame.path, frame.key) : frame.path;
        // nextIndex is the element being read or awaited: after two finished devices an error is
        // placed at "devices[2]".
        return frame.path + "[" + std::to_string(frame.nextIndex) + "]";
    }

    // Puts the value where the parser is; returns the new node and its path.
    Json* Insert(Json&& value, bool bNumber, std::string* pPath)
    {
        // The first value of the document is its root. Its line is stored under the empty path,
        // where RigChecker's LineOf ends its search.
        if (m_stack.empty()) {
            m_root = std::move(value);
            pPath->clear();
            m_lines_by_field[""] = LineHere(bNumber);
            return &m_root;
        }
        Frame& frame = m_stack.back();
        if (frame.pNode->is_object()) {
            *pPath = FieldJoin(frame.path, frame.key);
            // A field is reported on the line of its key, even when its value begins further down.
            m_lines_by_field[*pPath] = frame.keyLine;
            // Cleared once the key has its value, so a later syntax error names the object until
            // another key comes.
            frame.bKeyPending = false;
            Json& slot = (*frame.pNode)[frame.key];
            slot = std::move(value);
            return &slot;
        }
        *pPath = frame.path + "[" + std::to_string(frame.nextIndex++) + "]";
        m_lines_by_field[*pPath] = LineHere(bNumber);
        frame.pNode->push_back(std::move(value));
        // The address holds until the array grows again, which is long enough for Open: no sibling
        // is added while this element is open.
        return &frame.pNode->back();
    }

    bool Place(Json&& value, bool bNumber)
    {
        // Insert needs somewhere to write the path, but a plain value has no children that would
        // use it.
        std::string path;
        Insert(std::move(value), bNumber, &path);
        return true;
    }

    bool Open(Json&& container)
    {
        Frame frame;
        // Insert must run before the push, because it takes the top of the stack as the parent of
        // the new container.
        frame.pNode = Insert(std::move(container), false, &frame.path);
        m_stack.push_back(frame);
        return true;
    }

    bool Close()
    {
        // The parent's index or key was already moved on when this container was inserted, so
        // removing the frame is all that is left.
        m_stack.pop_back();
        return true;
    }

    LineMap m_lines;
    const size_t* m_pRead;
    Json m_root;
    std::vector<Frame> m_stack;
    std::map<std::string, int> m_lines_by_field;
    int m_errorLine = 0;
    std::string m_errorField;
    std::string m_errorText;
};

// Decodes UTF-8 without checking the following bytes; texts from the rig file have passed the JSON
// parser, which refuses ill-formed UTF-8.
std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t code = lead;
        size_t extra = 0;
        // Tested from the longest form down, as each lead byte of a longer form also passes the
        // tests for the shorter ones. C3 A9 gives 3 from the lead, then 3 << 6 | 0x29 = 0xE9.
        if (lead >= 0xF0) {
            code = lead & 0x07;
            extra = 3;
        } else if (lead >= 0xE0) {
            code = lead & 0x0F;
            extra = 2;
        } else if (lead >= 0xC0) {
            code = lead & 0x1F;
            extra = 1;
        }
        ++i;
        // The bound on i stops a sequence cut off at the end of the text from reading past it.
        for (; extra > 0 && i < text.size(); --extra, ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        // Where wchar_t has 16 bits, as on Windows, a code above 0xFFFF becomes a surrogate pair:
        // 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
        if (code > 0xFFFF && sizeof(wchar_t) == 2) {
            code -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(code));
        }
    }
    return out;
}

// Both the check of the "settings" names and the lists in its error messages come from this table,
// so a new name is added here alone.
const char* const kSettingNames[] = {"WheelType",         "RimType",      "WheelRotation",   "FirmwareVersion",
                                     "FirmwareVersionMotor", "FirmwareVersionRim", "SystemConfig", "AutoCenterSpring",
                                     "MPSFunction",       "DeviceModule", "CompR8Mode"};

std::string SettingNamesText()
{
    std::string text;
    for (const char* name : kSettingNames)
        text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

bool IsSettingName(const std::string& name)
{
    // The comparison is by content and exact in case: "wheeltype" is not a setting.
    return std::any_of(std::begin(kSettingNames), std::end(kSettingNames),
                       [&](const char* known) { return name == known; });
}

std::string Hex4(uint32_t value)
{
    char text[16];
    // At least four digits, so 0x1A becomes "0x001A"; the largest 32-bit value still fits the
    // buffer.
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}

bool IsWheelBase(uint16_t productId)
{
    return RigProductFind(productId).deviceType == KX_DEVTYPE_WHEEL;
}

// Checks the document field by field; the first error ends the check.
class RigChecker {
public:
    // The line table is held by reference and must outlive the checker; RigParse keeps the handler
    // that owns it alive until the check is over.
    RigChecker(const std::map<std::string, int>& lines, std::string fileName)
        : m_lines(lines), m_fileName(std::move(fileName))
    {
    }

    bool Check(const Json& root, RigLayout* layout)
    {
        if (!root.is_object())
            return Fail("", "a rig file holds one object with \"devices\" (and optionally \"name\", "
                            "\"description\", \"registry\")");
        // Unknown fields are refused before any are read, so a misspelt "device" is reported as
        // unknown rather than as a missing "devices".
        if (!AllowedFields(root, "", {"name", "description", "devices", "registry"}))
            return false;
        if (!OptionalString(root, "", "name", &layout->name) ||
            !OptionalString(root, "", "description", &layout->description))
            return false;
        if (!root.contains("devices"))
            return Fail("", "the field \"devices\" (the devices on the bus, in order) is missing");
        if (!Devices(root["devices"], layout) || !Registry(root, layout))
            return false;
        // Comes last because the choice needs the settings and marks of all devices.
        return FilterDriverResolve(layout);
    }

    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& field, const std::string& what)
    {
        char line[32];
        std::snprintf(line, sizeof(line), "%d", LineOf(field));
        m_error = "rig file \"" + m_fileName + "\", line " + line;
        if (!field.empty())
            m_error += ", field \"" + field + "\"";
        m_error += ": " + what;
        return false;
    }

    // The line of the field, or of the nearest enclosing field written down.
    int LineOf(std::string field) const
    {
        // Each turn cuts the last part off the path: for an unlisted "devices[1].hud.send" it
        // tries "devices[1].hud", then "devices[1]", then "devices". The field is passed by value
        // because it is shortened here.
        for (;;) {
            auto it = m_lines.find(field);
            if (it != m_lines.end())
                return it->second;
            const size_t cut = field.find_last_of(".[");
            if (cut == std::string::npos)
                field.clear();
            else
                field.erase(cut);
            if (field.empty()) {
                auto root = m_lines.find("");
                return root == m_lines.end() ? 1 : root->second;
            }
        }
    }

    bool AllowedFields(const Json& object, const std::string& path, std::initializer_list<const char*> allowed)
    {
        // The library keeps an object's members sorted by name, so of several unknown fields the
        // alphabetically first is reported, not the first in the file.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char* name) { return it.key() == name; })) {
                std::string names;
                for (const char* name : allowed)
                    names += (names.empty() ? "\"" : ", \"") + std::string(name) + "\"";
                return Fail(FieldJoin(path, it.key()), "unknown field; the fields here are " + names);
            }
        }
        return true;
    }

    bool OptionalString(const Json& object, const std::string& path, const char* name, std::string* out)
    {
        // An absent field is a success that leaves *out alone, so the caller puts the default
        // there beforehand. The other Optional readers work the same way.
        if (!object.contains(name))
            return true;
        const Json& value = object[name];
        if (!value.is_string())
            return Fail(FieldJoin(path, name), "expected a text");
        *out = value.get<std::string>();
        return true;
    }

    bool OptionalBool(const Json& object, const std::string& path, const char* name, bool* out)
    {
        if (!object.contains(name))
            return true;
        const Json& value = object[name];
        if (!value.is_boolean())
            return Fail(FieldJoin(path, name), "expected true or false");
        *out = value.get<bool>();
        return true;
    }

    // A whole number from min to max, written as a number or as "0x" hex text.
    bool Unsigned(const Json& value, const std::string& field, uint32_t max, uint32_t* out, uint32_t min = 0)
    {
        const std::string range =
            "a whole number from " + std::to_string(min) + " to " + std::to_string(max) + " (or \"0x\" hex text)";
        uint64_t number = 0;
        // The parser stores whole numbers without a minus sign as unsigned. A value such as -1 or
        // 2.0 has another type and ends in the last branch.
        if (value.is_number_unsigned()) {
            number = value.get<uint64_t>();
        } else if (value.is_string()) {
            const std::string text = value.get<std::string>();
            const bool bHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
            // Ten characters are "0x" and eight digits, so the conversion below can neither
            // overflow nor meet a character it does not take. A bare "0x" has already failed the
            // hex test.
            if (!bHex || text.size() > 10 ||
                text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
                return Fail(field, "expected " + range + ", got \"" + text + "\"");
            number = std::stoull(text.substr(2), nullptr, 16);
        } else {
            return Fail(field, "expected " + range + ", got " + value.dump());
        }
        // Compared while still 64 bits wide: 4294967296 would become 0 if it were narrowed first.
        if (number < min || number > max)
            return Fail(field, "expected " + range + ", got " + std::to_string(number));
        *out = static_cast<uint32_t>(number);
        return true;
    }

    bool OptionalUnsigned(const Json& object, const std::string& path, const char* name, uint32_t min, uint32_t max,
                          uint32_t* out)
    {
        if (!object.contains(name))
            return true;
        return Unsigned(object[name], FieldJoin(path, name), max, out, min);
    }

    bool Devices(const Json& devices, RigLayout* layout)
    {
        if (!devices.is_array())
            return Fail("devices", "expected a list of devices");
        for (size_t i = 0; i < devices.size(); ++i) {
            RigDeviceLayout device;
            // A device that passes adds one entry each to m_labelGiven and m_filterDriverGiven,
            // which keeps their indexes equal to those in layout->devices.
            if (!Device(devices[i], "devices[" + std::to_string(i) + "]", i, &device))
                return false;
            layout->devices.push_back(device);
        }
        // Only possible once all devices are read, since it compares them with one another and
        // numbers their labels.
        return LabelsAndPathsDistinct(*layout);
    }

    bool Device(const Json& object, const std::string& path, size_t index, RigDeviceLayout* device)
    {
        if (!object.is_object())
            return Fail(path, "a device is an object with at least \"product\"");
        if (!AllowedFields(object, path,
                           {"label", "product", "vendor", "instance", "collections", "firmware", "filter_driver",
                            "settings", "tuning_menu", "hud"}))
            return false;
        if (!object.contains("product"))
            return Fail(path, "the field \"product\" (the USB product id) is missing");
        uint32_t value = 0;
        if (!Unsigned(object["product"], FieldJoin(path, "product"), 0xFFFF, &value))
            return false;
        device->productId = static_cast<uint16_t>(value);
        // The default goes into the variable first, so an absent "vendor" writes the same id back.
        value = device->vendorId;
        if (!OptionalUnsigned(object, path, "vendor", 0, 0xFFFF, &value))
            return false;
        device->vendorId = static_cast<uint16_t>(value);
        // The product table gives the number of collections unless the file states one. It must be
        // settled before TuningMenu and Hud run, as both demand three.
        uint32_t collections = RigProductFind(device->productId).collections;
        if (!OptionalUnsigned(object, path, "collections", 1, 3, &collections))
            return false;
        device->collections = static_cast<int>(collections);
        if (!Instance(object, path, index, device) || !OptionalBool(object, path, "firmware", &device->firmware))
            return false;
        // The kind's label is the default that "label" replaces. The test for an empty one below
        // therefore catches a label written as "".
        device->label = RigProductKindLabel(RigProductFind(device->productId));
        if (!OptionalString(object, path, "label", &device->label))
            return false;
        if (device->label.empty())
            return Fail(FieldJoin(path, "label"), "a label is not empty");
        // Remembers whether the label is the file's own; LabelsAndPathsDistinct numbers only the
        // others.
        m_labelGiven.push_back(object.contains("label"));
        // Kept apart from the value because an explicit false has a meaning of its own:
        // FilterDriverResolve then passes this device over.
        bool bFilterDriverGiven = false;
        if (object.contains("filter_driver")) {
            bFilterDriverGiven = true;
            if (!OptionalBool(object, path, "filter_driver", &device->filterDriver))
                return false;
        }
        m_filterDriverGiven.push_back(bFilterDriverGiven);
        return Settings(object, path, device) && TuningMenu(object, path, device) && Hud(object, path, device);
    }

    bool Instance(const Json& object, const std::string& path, size_t index, RigDeviceLayout* device)
    {
        if (!object.contains("instance")) {
            char text[32];
            // The index makes the default unique within the rig: devices[2] gets "7&5E1A0002&0",
            // so two devices of one product need no "instance" in the file.
            std::snprintf(text, sizeof(text), "7&%08X&0", static_cast<unsigned>(0x5E1A0000u + index));
            device->instance = Utf8ToWide(text);
            return true;
        }
        std::string instance;
        if (!OptionalString(object, path, "instance", &instance))
            return false;
        // The empty text needs its own test, since it contains no wrong character to find.
        if (instance.empty() ||
            instance.find_first_not_of("0123456789ABCDEFabcdef&") != std::string::npos)
            return Fail(FieldJoin(path, "instance"),
                        "an instance is hex digits and '&' (for example \"7&2A1B3C4D&0\"), got \"" + instance + "\"");
        device->instance = Utf8ToWide(instance);
        return true;
    }

    bool Settings(const Json& object, const std::string& path, RigDeviceLayout* device)
    {
        if (!object.contains("settings"))
            return true;
        const std::string field = FieldJoin(path, "settings");
        const Json& settings = object["settings"];
        if (!settings.is_object())
            return Fail(field, "expected an object of registry values (" + SettingNamesText() + ")");
        // The settings reach the device sorted by name and not in the order of the file, because
        // the library sorts an object's members.
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            const std::string name = it.key();
            if (!IsSettingName(name))
                return Fail(FieldJoin(field, name), "unknown setting; the filter driver publishes " + SettingNamesText());
            RigSetting setting;
            setting.name = Utf8ToWide(name);
            if (!Unsigned(it.value(), FieldJoin(field, name), 0xFFFFFFFFu, &setting.value))
                return false;
            device->settings.push_back(setting);
        }
        return true;
    }

    // The count tested is the final one: a product with fewer collections in the table passes if
    // the file gives "collections" 3.
    bool ExtendedCollectionNeeded(const RigDeviceLayout& device, const std::string& field, const char* what)
    {
        if (device.collections == 3)
            return true;
        return Fail(field, std::string(what) + " needs the extended collection: \"collections\" 3 (product " +
                               Hex4(device.productId) + " has " + std::to_string(device.collections) + ")");
    }

    bool TuningMenu(const Json& object, const std::string& path, RigDeviceLayout* device)
    {
        // Filled for every device, even one without a "tuning_menu", so the setups are never left
        // undefined. Setups are numbered from 1, hence i + 1.
        for (size_t i = 0; i < kTuningSetupCount; ++i)
            device->tuningSetups[i] = TuningFactorySetup(i + 1);
        if (!object.contains("tuning_menu"))
            return true;
        const std::string field = FieldJoin(path, "tuning_menu");
        const Json& menu = object["tuning_menu"];
        if (!menu.is_object())
            return Fail(field, "expected an object with \"active\" and \"setups\"");
        if (!ExtendedCollectionNeeded(*device, field, "a tuning menu") ||
            !AllowedFields(menu, field, {"active", "setups"}))
            return false;
        uint32_t active = device->tuningActive;
        if (!OptionalUnsigned(menu, field, "active", 1, kTuningSetupCount, &active))
            return false;
        device->tuningActive = static_cast<uint8_t>(active);
        // A menu may give only "active"; the factory setups filled in above then stay.
        if (!menu.contains("setups"))
            return true;
        const std::string setupsField = FieldJoin(field, "setups");
        const Json& setups = menu["setups"];
        if (!setups.is_array() || setups.size() != kTuningSetupCount)
            return Fail(setupsField, "expected a list of exactly 5 user setups");
        for (size_t s = 0; s < kTuningSetupCount; ++s) {
            const std::string setupField = setupsField + "[" + std::to_string(s) + "]";
            const Json& bytes = setups[s];
            // A record's first three bytes are its header, which leaves 61 of 64 for parameters.
            if (!bytes.is_array() || bytes.empty() || bytes.size() > kTuningRecordSize - 3)
                return Fail(setupField, "a user setup lists its parameter bytes from byte 3 on (1 to 61 values)");
            // Starts from zeros and not from the factory setup: parameters after the last one
            // listed are 0.
            TuningRecord record = {};
            for (size_t b = 0; b < bytes.size(); ++b) {
                uint32_t value = 0;
                if (!Unsigned(bytes[b], setupField + "[" + std::to_string(b) + "]", 0xFF, &value))
                    return false;
                // The first value listed becomes record byte 3, the rotation in tens of degrees:
                // 54 there is reported as 540 degrees.
                record[3 + b] = static_cast<uint8_t>(value);
            }
            device->tuningSetups[s] = record;
        }
        return true;
    }

    bool Hud(const Json& object, const std::string& path, RigDeviceLayout* device)
    {
        if (!object.contains("hud"))
            return true;
        const std::string field = FieldJoin(path, "hud");
        const Json& hud = object["hud"];
        if (!hud.is_object())
            return Fail(field, "expected an object with \"send\" and \"subscriptions\"");
        if (!ExtendedCollectionNeeded(*device, field, "a HUD") || !AllowedFields(hud, field, {"send", "subscriptions"}))
            return false;
        // The default matches the branch below that changes nothing, so an absent "send" and a
        // written "on-request" both leave hudSend at its initial value.
        std::string send = "on-request";
        if (!OptionalString(hud, field, "send", &send))
            return false;
        // With this trigger DecodeHud queues the subscriptions itself when telemetry comes on;
        // otherwise they wait for a call of HudSubscriptionsSend.
        if (send == "telemetry-enabled")
            device->hudSend = HudSendTrigger::TelemetryEnabled;
        else if (send != "on-request")
            return Fail(FieldJoin(field, "send"), "expected \"telemetry-enabled\" or \"on-request\", got \"" + send + "\"");
        if (!hud.contains("subscriptions"))
            return true;
        const std::string listField = FieldJoin(field, "subscriptions");
        const Json& list = hud["subscriptions"];
        if (!list.is_array())
            return Fail(listField, "expected a list of subscriptions");
        for (size_t i = 0; i < list.size(); ++i) {
            RigHudSubscription subscription;
            if (!HudSubscription(list[i], listField + "[" + std::to_string(i) + "]", &subscription))
                return false;
            // The order of the file is kept, and with it the order of the entries in the requests.
            device->hud.push_back(subscription);
        }
        return true;
    }

    bool HudSubscription(const Json& entry, const std::string& field, RigHudSubscription* subscription)
    {
        if (!entry.is_object())
            return Fail(field, "a subscription is an object with \"handle\", \"param\" and \"format\"");
        if (!AllowedFields(entry, field, {"handle", "param", "format"}))
            return false;
        // Only these two are required; a subscription without "format" gets format 0.
        for (const char* name : {"handle", "param"}) {
            if (!entry.contains(name))
                return Fail(field, std::string("the field \"") + name + "\" is missing");
        }
        uint32_t handle = 0;
        uint32_t param = 0;
        uint32_t format = 0;
        if (!Unsigned(entry["handle"], FieldJoin(field, "handle"), 0xFFFF, &handle) ||
            !Unsigned(entry["param"], FieldJoin(field, "param"), 0xFFFF, &param) ||
            !OptionalUnsigned(entry, field, "format", 0, 0xFF, &format))
            return false;
        // 0x0101 passes and 0x0100 does not. As a handle of 0 is refused too, no entry can look
        // like the empty one that ends a subscription request.
        if ((handle & 0xFF) == 0)
            return Fail(FieldJoin(field, "handle"), "the low byte of a handle names the display (1 to 255)");
        // 65535 is outside the range but is the value the HUD decoder takes as a removal, so it is
        // let through.
        if ((param == 0 || param > 1007) && param != 0xFFFF)
            return Fail(FieldJoin(field, "param"), "a parameter is 1 to 1007, or 65535 to remove the handle's "
                                                   "subscription; got " + std::to_string(param));
        subscription->handle = static_cast<uint16_t>(handle);
        subscription->paramId = static_cast<uint16_t>(param);
        subscription->format = static_cast<uint8_t>(format);
        return true;
    }

    // Devices of one kind without a label of their own are numbered
    // ("wheel 1", "wheel 2"); labels given must differ.
    bool LabelsAndPathsDistinct(RigLayout& layout)
    {
        // Counts only labels that came from the product's kind, to know which of them need a
        // number.
        std::map<std::string, size_t> labelCount;
        for (size_t i = 0; i < layout.devices.size(); ++i) {
            if (!m_labelGiven[i])
                ++labelCount[layout.devices[i].label];
        }
        std::map<std::string, size_t> labelNext;
        std::map<std::wstring, size_t> paths;
        for (size_t i = 0; i < layout.devices.size(); ++i) {
            RigDeviceLayout& device = layout.devices[i];
            const std::string path = "devices[" + std::to_string(i) + "]";
            // Devices are compared by the id of their first collection, which is 0 on a device
            // with a single one and 1 otherwise.
            const std::wstring key = RigCollectionInstanceId(device, device.collections == 1 ? 0 : 1);
            auto seen = paths.find(key);
            if (seen != paths.end())
                return Fail(path, "the same product and instance as devices[" + std::to_string(seen->second) +
                                      "]: give one of them its own \"instance\"");
            paths[key] = i;
            // A kind that occurs once keeps its plain label. The number is looked up under the
            // label before the suffix is added, so the devices of one kind share a counter that
            // starts at 1.
            if (!m_labelGiven[i] && labelCount[device.label] > 1)
                device.label += " " + std::to_string(++labelNext[device.label]);
        }
        // Checked after the numbering, because a label given as "wheel 1" can also clash with one
        // made above. The later device is the one reported.
        std::set<std::string> labels;
        for (size_t i = 0; i < layout.devices.size(); ++i) {
            if (!labels.insert(layout.devices[i].label).second)
                return Fail("devices[" + std::to_string(i) + "].label", "the label \"" + layout.devices[i].label +
                                                                          "\" is taken by another device");
        }
        return true;
    }

    // One filter driver answers for one wheel: the one marked, else the first
    // wheel base that publishes settings.
    bool FilterDriverResolve(RigLayout* layout)
    {
        // Holds the index of the marked device, so -1 can stand for none.
        int marked = -1;
        for (size_t i = 0; i < layout->devices.size(); ++i) {
            if (!layout->devices[i].filterDriver)
                continue;
            // A second mark is an error placed on the later device; the message names the earlier
            // one.
            if (marked >= 0)
                return Fail("devices[" + std::to_string(i) + "].filter_driver",
                            "the filter driver already answers for devices[" + std::to_string(marked) + "]");
            marked = static_cast<int>(i);
        }
        // An explicit mark settles the matter, and the search below is skipped.
        if (marked >= 0)
            return true;
        for (size_t i = 0; i < layout->devices.size(); ++i) {
            RigDeviceLayout& device = layout->devices[i];
            // A device whose "filter_driver" was written as false is not chosen even if it has
            // settings. If no device qualifies, the rig simply has no filter driver.
            if (!m_filterDriverGiven[i] && !device.settings.empty() && IsWheelBase(device.productId)) {
                device.filterDriver = true;
                break;
            }
        }
        return true;
    }

    bool Registry(const Json& root, RigLayout* layout)
    {
        if (!root.contains("registry"))
            return true;
        const Json& list = root["registry"];
        if (!list.is_array())
            return Fail("registry", "expected a list of registry values");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string field = "registry[" + std::to_string(i) + "]";
            const Json& entry = list[i];
            if (!entry.is_object())
                return Fail(field, "a registry value is an object with \"hive\", \"key\", \"name\" and \"dword\"");
            if (!AllowedFields(entry, field, {"hive", "key", "name", "dword"}))
                return false;
            // All four must be present. The Optional readers below then serve only to check the
            // types, so none of these fields falls back to a default.
            for (const char* name : {"hive", "key", "name", "dword"}) {
                if (!entry.contains(name))
                    return Fail(field, std::string("the field \"") + name + "\" is missing");
            }
            RigRegistryValue value;
            std::string hive;
            std::string key;
            std::string name;
            if (!OptionalString(entry, field, "hive", &hive) || !OptionalString(entry, field, "key", &key) ||
                !OptionalString(entry, field, "name", &name) ||
                !Unsigned(entry["dword"], FieldJoin(field, "dword"), 0xFFFFFFFFu, &value.value))
                return false;
            // Both the short and the long name of a hive are taken, in exactly this spelling.
            if (hive == "HKLM" || hive == "HKEY_LOCAL_MACHINE")
                value.hive = KXSim::HKLM;
            else if (hive == "HKCU" || hive == "HKEY_CURRENT_USER")
                value.hive = KXSim::HKCU;
            else
                return Fail(FieldJoin(field, "hive"), "expected \"HKLM\" or \"HKCU\", got \"" + hive + "\"");
            // The empty test comes first because front() and back() need at least one character.
            // The name is not tested in this way and may be empty.
            if (key.empty() || key.front() == '\\' || key.back() == '\\')
                return Fail(FieldJoin(field, "key"), "a key is a path below the hive without a leading or "
                                                     "trailing backslash, for example \"SOFTWARE\\\\Korvane Vessa AG\"");
            value.key = Utf8ToWide(key);
            value.name = Utf8ToWide(name);
            layout->registry.push_back(value);
        }
        return true;
    }

    // Refers to the table inside the RigSaxHandler; it is not a copy.
    const std::map<std::string, int>& m_lines;
    std::string m_fileName;
    std::string m_error;
    // One entry per device, in the order of the devices, as is m_labelGiven.
    std::vector<bool> m_filterDriverGiven;
    std::vector<bool> m_labelGiven;
};

} // namespace

TuningRecord TuningFactorySetup(size_t setup)
{
    // Bytes 3 to 21 in the wheel's units; the setups differ in their
    // rotation angle (tens of degrees).
    static const uint8_t kRotation[kTuningSetupCount] = {90, 54, 36, 108, 72};
    // Nineteen values for bytes 3 to 21. The leading 0 only holds the place of the rotation, which
    // is written over it below.
    static const uint8_t kParameters[] = {0, 100, 5, 50, 1, 5, 0, 6, 4, 8, 50, 0, 20, 30, 40, 0, 0, 10, 80};
    TuningRecord record = {};
    std::copy(std::begin(kParameters), std::end(kParameters), record.begin() + 3);
    // Setup 4 gets 108, which is 1080 degrees. A number outside 1 to 5 takes the first setup's
    // rotation instead of reading past the table.
    record[3] = kRotation[(setup >= 1 && setup <= kTuningSetupCount ? setup : 1) - 1];
    return record;
}

bool RigParse(const std::string& text, const std::string& fileName, RigLayout* layout, std::string* error)
{
    *layout = RigLayout();
    // Declared before the handler and the iterators, which all point to it.
    size_t read = 0;
    RigSaxHandler handler(text, &read);
    bool bParsed = false;
    try {
        // Both ends share the counter, but only the first is advanced by the parser; the last
        // marks the end of the text.
        const CountingIterator first(text.data(), 0, &read);
        const CountingIterator last(text.data(), text.size(), &read);
        bParsed = Json::sax_parse(first, last, &handler, Json::input_format_t::json, true, true);
    } catch (const std::exception& ex) {
        *error = "rig file \"" + fileName + "\": " + ex.what();
        // Syntax errors do not come this way, since the handler's parse_error returns false
        // instead of throwing. This takes other exceptions, which have no line to report.
        return false;
    }
    // The parser stopped because the handler returned false, on a syntax error or a field given
    // twice; in both cases the handler has noted the line, field and text.
    if (!bParsed) {
        *error = "rig file \"" + fileName + "\", line " + std::to_string(handler.ErrorLine());
        if (!handler.ErrorField().empty())
            *error += ", field \"" + handler.ErrorField() + "\"";
        *error += ": " + handler.ErrorText();
        return false;
    }
    RigChecker checker(handler.Lines(), fileName);
    if (!checker.Check(handler.Root(), layout)) {
        *error = checker.Error();
        // The layout may be partly filled at this point, so a caller may use it only when the
        // result is true.
        return false;
    }
    return true;
}

} // namespace KXRig
