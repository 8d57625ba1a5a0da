// The simulated registry: two hives of keys addressed by backslash paths,
// key and value names compared without regard to case (the first spelling
// is kept), one-shot change notifications, and a read-only switch per hive.
// The sim has one registry view, so KEY_WOW64_32KEY changes nothing.
#include "platform/sim/KXSimMachine.h"

#include <cstring>

namespace KXSimInternal {
namespace {

// NotifyLocked is called here only with the name and last-set changes. A registration for just
// attributes or security is accepted, but it is signalled only when its key handle is closed or
// the registry is cleared.
constexpr DWORD REG_NOTIFY_CHANGE_ATTRIBUTES = 0x2;
constexpr DWORD REG_NOTIFY_CHANGE_SECURITY = 0x8;
constexpr DWORD kNotifyFilterMask =
    REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;

// Indexes both Machine::hives and Machine::readOnly; RegClearLocked fills the slots in the same
// order.
int HiveIndex(KXSim::Hive hive)
{
    return hive == KXSim::HKLM ? 0 : 1;
}

std::shared_ptr<RegNode> NewNode(const std::wstring& name, KXSim::Hive hive, const std::shared_ptr<RegNode>& parent)
{
    auto node = std::make_shared<RegNode>();
    node->name = name;
    node->hive = hive;
    node->parent = parent;
    return node;
}

// Open handles keep nodes alive after they leave the tree. The mark covers the whole subtree, so
// KeyResolveLocked can answer ERROR_KEY_DELETED for a handle on any of them.
void MarkDeleted(RegNode& node)
{
    node.deleted = true;
    for (auto& child : node.children)
        MarkDeleted(*child.second);
}

// With a subtree watch on A, a change of A\B\C walks from C to B to A and matches; without one,
// only a change of A itself does.
bool IsSameOrAncestor(const std::shared_ptr<RegNode>& ancestor, std::shared_ptr<RegNode> node, bool allowAncestor)
{
    if (node == ancestor)
        return true;
    if (!allowAncestor)
        return false;
    for (node = node->parent.lock(); node; node = node->parent.lock()) {
        if (node == ancestor)
            return true;
    }
    return false;
}

// Signals and drops every registration that watches this change of the node.
void NotifyLocked(Machine& m, const std::shared_ptr<RegNode>& node, DWORD change)
{
    for (auto it = m.notifications.begin(); it != m.notifications.end();) {
        if ((it->filter & change) != 0 && IsSameOrAncestor(it->node, node, it->watchSubtree)) {
            // One-shot: the registration goes as it fires, and the watcher must register again.
            // The event is signalled before the erase, which may drop the last reference to it.
            EventSignalLocked(m, *it->event);
            it = m.notifications.erase(it);
        } else {
            ++it;
        }
    }
}

// Never creates. An empty path returns the starting node, which must not be null.
std::shared_ptr<RegNode> FindLocked(std::shared_ptr<RegNode> node, const std::wstring& path)
{
    for (const auto& part : SplitKeyPath(path)) {
        auto it = node->children.find(Lower(part));
        if (it == node->children.end())
            return nullptr;
        node = it->second;
    }
    return node;
}

bool WouldCreate(const std::shared_ptr<RegNode>& root, const std::wstring& path)
{
    return FindLocked(root, path) == nullptr;
}

// Opens the path below the node, creating what is missing.
std::shared_ptr<RegNode> CreateLocked(Machine& m, std::shared_ptr<RegNode> node, const std::wstring& path, bool* created)
{
    *created = false;
    // Only the first missing key is notified, on the parent that existed. Creating A\B\C below an
    // existing A reports A once; B is new and mx is held, so nobody can be watching it yet, and a
    // subtree watcher of A or above has already fired.
    for (const auto& part : SplitKeyPath(path)) {
        const std::wstring key = Lower(part);
        auto it = node->children.find(key);
        if (it != node->children.end()) {
            node = it->second;
            continue;
        }
        auto child = NewNode(part, node->hive, node);
        node->children.emplace(key, child);
        if (!*created)
            NotifyLocked(m, node, REG_NOTIFY_CHANGE_NAME);
        *created = true;
        node = child;
    }
    return node;
}

std::wstring ValueKey(const wchar_t* name)
{
    return name == nullptr ? std::wstring() : Lower(name);
}

void ValueStoreLocked(Machine& m, const std::shared_ptr<RegNode>& node, const std::wstring& name, DWORD type,
                      const BYTE* data, size_t size)
{
    // Creates the entry if missing; an overwrite replaces type and data but keeps the first
    // spelling. Watchers are signalled even when the new data equals the old.
    RegValue& value = node->values[Lower(name)];
    if (value.name.empty())
        value.name = name;
    value.type = type;
    value.data.assign(data, data + size);
    NotifyLocked(m, node, REG_NOTIFY_CHANGE_LAST_SET);
}

std::shared_ptr<RegNode> HiveRootLocked(Machine& m, KXSim::Hive hive)
{
    return m.hives[HiveIndex(hive)];
}

// These two are not in the handle table: RegCloseKey leaves them as they are, and KeyResolveLocked
// gives them every access.
bool IsPredefined(HKEY key)
{
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER;
}

// The key a handle names, or the status that says why there is none.
LONG KeyResolveLocked(Machine& m, HKEY key, REGSAM needed, std::shared_ptr<RegNode>* node)
{
    if (key == HKEY_LOCAL_MACHINE) {
        *node = HiveRootLocked(m, KXSim::HKLM);
        return ERROR_SUCCESS;
    }
    if (key == HKEY_CURRENT_USER) {
        *node = HiveRootLocked(m, KXSim::HKCU);
        return ERROR_SUCCESS;
    }
    auto object = HandleGetLocked<RegKeyObj>(m, key, Kind::RegKey);
    if (!object)
        return ERROR_INVALID_HANDLE;
    if (object->node->deleted)
        return ERROR_KEY_DELETED;
    // Every needed bit must have been asked for at open; a need of 0, as when opening a subkey,
    // passes any handle.
    if ((object->access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    *node = object->node;
    return ERROR_SUCCESS;
}

} // namespace

void RegClearLocked(Machine& m)
{
    // On the first call, from MachineCreate, the roots are still null. Later the old tree is
    // marked before it is replaced, so a handle opened earlier stays dead even if the same path is
    // created again.
    for (auto& root : m.hives) {
        if (root)
            MarkDeleted(*root);
    }
    // A watched key that goes away signals its watcher, as on Windows.
    for (auto& notification : m.notifications)
        EventSignalLocked(m, *notification.event);
    m.notifications.clear();
    m.hives[0] = NewNode(L"HKEY_LOCAL_MACHINE", KXSim::HKLM, nullptr);
    m.hives[1] = NewNode(L"HKEY_CURRENT_USER", KXSim::HKCU, nullptr);
    m.readOnly[0] = false;
    m.readOnly[1] = false;
}

// Does not look at readOnly, so the control API and the start-up settings can change a hive that
// refuses the kit's writes.
void RegSetLocked(Machine& m, KXSim::Hive hive, const std::wstring& key, const std::wstring& name, DWORD type,
                  const std::vector<uint8_t>& data)
{
    bool created = false;
    auto node = CreateLocked(m, HiveRootLocked(m, hive), key, &created);
    ValueStoreLocked(m, node, name, type, data.data(), data.size());
}

void RegFireKeyClosedLocked(Machine& m, uintptr_t keyHandle)
{
    for (auto it = m.notifications.begin(); it != m.notifications.end();) {
        // Matched by handle value, not by node: a second handle open on the same key keeps its
        // registrations.
        if (it->keyHandle == keyHandle) {
            EventSignalLocked(m, *it->event);
            it = m.notifications.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace KXSimInternal

namespace KXOs {

using namespace KXSimInternal;

// A null or empty subKey opens another handle on the same key. The requested rights are stored
// without a check here; KeyResolveLocked applies them on later calls. Errors are returned as the
// status, and the last error is not set.
LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD /*options*/, REGSAM samDesired, HKEY* result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    std::shared_ptr<RegNode> base;
    const LONG status = KeyResolveLocked(m, key, 0, &base);
    if (status != ERROR_SUCCESS)
        return status;
    auto node = FindLocked(base, subKey == nullptr ? std::wstring() : std::wstring(subKey));
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    *result = HandleInsertLocked(m, std::make_shared<RegKeyObj>(node, samDesired));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD /*reserved*/, wchar_t* /*keyClass*/, DWORD /*options*/,
                     REGSAM samDesired, void* /*securityAttributes*/, HKEY* result, DWORD* disposition)
{
    if (result == nullptr || subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    std::shared_ptr<RegNode> base;
    const LONG status = KeyResolveLocked(m, key, 0, &base);
    if (status != ERROR_SUCCESS)
        return status;
    // A read-only hive still opens existing keys; only a path with a missing part is refused,
    // before anything is created.
    if (m.readOnly[HiveIndex(base->hive)] && WouldCreate(base, subKey))
        return ERROR_ACCESS_DENIED;
    bool created = false;
    auto node = CreateLocked(m, base, subKey, &created);
    *result = HandleInsertLocked(m, std::make_shared<RegKeyObj>(node, samDesired));
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Callers can ask for the size first with null data. With a buffer, *cbData is its size on entry
// and the value's size on return: 2 for a 4-byte value gives ERROR_MORE_DATA, sets *cbData to 4
// and leaves the buffer untouched. The type is written in that case too.
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData)
{
    if (reserved != nullptr || (data != nullptr && cbData == nullptr))
        return ERROR_INVALID_PARAMETER;
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    std::shared_ptr<RegNode> node;
    const LONG status = KeyResolveLocked(m, key, KEY_QUERY_VALUE, &node);
    if (status != ERROR_SUCCESS)
        return status;
    auto it = node->values.find(ValueKey(valueName));
    if (it == node->values.end())
        return ERROR_FILE_NOT_FOUND;
    const RegValue& value = it->second;
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (type != nullptr)
        *type = value.type;
    if (data == nullptr) {
        if (cbData != nullptr)
            *cbData = size;
        return ERROR_SUCCESS;
    }
    if (*cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (size != 0)
        std::memcpy(data, value.data.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
}

// Stores the bytes as given, with no check of their size against the type. Null data is taken only
// with a size of 0, which stores an empty value.
LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData)
{
    if (reserved != 0 || (data == nullptr && cbData != 0))
        return ERROR_INVALID_PARAMETER;
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    std::shared_ptr<RegNode> node;
    const LONG status = KeyResolveLocked(m, key, KEY_SET_VALUE, &node);
    if (status != ERROR_SUCCESS)
        return status;
    if (m.readOnly[HiveIndex(node->hive)])
        return ERROR_ACCESS_DENIED;
    ValueStoreLocked(m, node, valueName == nullptr ? std::wstring() : std::wstring(valueName), type, data, cbData);
    return ERROR_SUCCESS;
}

LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event, BOOL asynchronous)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    std::shared_ptr<RegNode> node;
    const LONG status = KeyResolveLocked(m, key, KEY_NOTIFY, &node);
    if (status != ERROR_SUCCESS)
        return status;
    // Only asynchronous registrations exist here: a synchronous one would
    // block the caller until the change.
    auto eventObject = HandleGetLocked<EventObj>(m, event, Kind::Event);
    if (!asynchronous || !eventObject || (notifyFilter & kNotifyFilterMask) == 0)
        return ERROR_INVALID_PARAMETER;
    // Holds the node and the event themselves, so closing the event's handle does not end the
    // registration. The key handle is kept so that RegCloseKey can find it; on a predefined key
    // RegCloseKey returns early, so the registration stays until a change or a clear.
    m.notifications.push_back(
        Notification{node, watchSubtree != FALSE, notifyFilter, eventObject, reinterpret_cast<uintptr_t>(key)});
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto it = m.handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == m.handles.end() || it->second->kind != Kind::RegKey)
        return ERROR_INVALID_HANDLE;
    m.handles.erase(it);
    RegFireKeyClosedLocked(m, reinterpret_cast<uintptr_t>(key));
    return ERROR_SUCCESS;
}

} // namespace KXOs

namespace KXSim {

using namespace KXSimInternal;

void RegSetDword(Hive hive, const std::wstring& key, const std::wstring& name, uint32_t value)
{
    std::vector<uint8_t> data(sizeof(value));
    std::memcpy(data.data(), &value, sizeof(value));
    // RegSetValue takes mx, so it must not be held here.
    RegSetValue(hive, key, name, REG_DWORD, data);
}

void RegSetValue(Hive hive, const std::wstring& key, const std::wstring& name, uint32_t type,
                 const std::vector<uint8_t>& data)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    RegSetLocked(m, hive, key, name, type, data);
}

// A missing key or value is no error and signals nobody; only a real removal notifies.
void RegDeleteValue(Hive hive, const std::wstring& key, const std::wstring& name)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto node = FindLocked(HiveRootLocked(m, hive), key);
    if (!node || node->values.erase(Lower(name)) == 0)
        return;
    NotifyLocked(m, node, REG_NOTIFY_CHANGE_LAST_SET);
}

bool RegKeyExists(Hive hive, const std::wstring& key)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    return FindLocked(HiveRootLocked(m, hive), key) != nullptr;
}

// Both outputs are optional and stay unchanged when false is returned. The data is copied out
// under mx.
bool RegGetValue(Hive hive, const std::wstring& key, const std::wstring& name, uint32_t* type,
                 std::vector<uint8_t>* data)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto node = FindLocked(HiveRootLocked(m, hive), key);
    if (!node)
        return false;
    auto it = node->values.find(Lower(name));
    if (it == node->values.end())
        return false;
    if (type != nullptr)
        *type = it->second.type;
    if (data != nullptr)
        *data = it->second.data;
    return true;
}

// Affects RegCreateKeyExW and RegSetValueExW; RegClear and Reset switch it off again.
void RegSetReadOnly(Hive hive, bool readOnly)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    m.readOnly[HiveIndex(hive)] = readOnly;
}

void RegClear()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    RegClearLocked(m);
}

} // namespace KXSim
