// The simulated HID device set: SetupAPI enumeration, the configuration
// manager's instance identifiers, the collections opened as files, and the
// maker's filter driver with its one control request.
#include "platform/sim/KXSimMachine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>

namespace KXSimInternal {
namespace {

// Keeps an in-memory set of HID collections and answers the Windows calls that list, open, read,
// write and control them. A caller enumerates a snapshot of the plugged members, takes an
// interface path from it and opens that path; reads then pop reports queued by InputPush, while
// writes are logged and passed to a hook that may answer through InputPush. A Member is one
// plugged-in instance, while a PathState belongs to the lower-cased path and outlives unplugging.
// Both hang off the one Machine and are guarded by its mutex mx, which callers of the helpers
// ending in Locked must already hold.
constexpr GUID kHidInterfaceGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// The setup class of HID devices, which SetupDiEnumDeviceInfo reports.
constexpr GUID kHidSetupClassGuid = {0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};
constexpr wchar_t kFilterDriverName[] = L"\\\\.\\zevodivevad"; // lower case, compared after Lower()

bool GuidEqual(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

// An enumerator matches as a whole leading part of the instance identifier, ignoring case. "HID"
// accepts "HID\VID_3E9A&PID_1839\..." because the backslash follows it, but "HID\VID_3E9A" does
// not, since the next character there is "&".
bool InstanceMatchesEnumerator(const std::wstring& instanceId, const wchar_t* enumerator)
{
    // A null or empty enumerator means no filter.
    if (enumerator == nullptr || enumerator[0] == L'\0')
        return true;
    const std::wstring id = Lower(instanceId);
    const std::wstring prefix = Lower(enumerator);
    // The comparison takes one character more than the prefix so that the separator is part of the
    // match. An identifier shorter than that simply compares unequal.
    return id == prefix || id.compare(0, prefix.size() + 1, prefix + L"\\") == 0;
}

// Returns the first member with this path, which must already be lower-cased. Unplugged members
// are taken out of the list, so a match is a plugged-in one.
std::shared_ptr<Member> PresentMemberLocked(Machine& m, const std::wstring& pathKey)
{
    for (const auto& member : m.members) {
        if (member->pathKey == pathKey)
            return member;
    }
    return nullptr;
}

// The collection file a handle names; sets the last error when there is none.
std::shared_ptr<FileObj> HidFileLocked(Machine& m, HANDLE file)
{
    std::shared_ptr<KObject> object = HandleFindLocked(m, file);
    if (object && object->kind == Kind::File)
        return std::static_pointer_cast<FileObj>(object);
    // A filter driver handle is valid but has no reports to read or write, hence the different
    // error. An unknown handle, or one of another kind, counts as invalid.
    SetLastError(object && object->kind == Kind::FilterFile ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
    return nullptr;
}

// The members of a device information set an interface enumeration sees.
std::vector<size_t> InterfaceEntries(const DevInfoSetObj& set, const SP_DEVINFO_DATA* device)
{
    // The result holds positions in the whole set, not in the filtered list, so that the detail
    // call can find the same entry later without knowing the filter.
    std::vector<size_t> entries;
    for (size_t i = 0; i < set.entries.size(); ++i) {
        // A null device selects the whole set. Otherwise DevInst alone decides, and the other
        // fields of the caller's structure are not looked at.
        if (device == nullptr || device->DevInst == set.entries[i].devInst)
            entries.push_back(i);
    }
    return entries;
}

// Leaves cbSize alone, because the callers have already checked that it holds the right size.
void DeviceInfoFill(SP_DEVINFO_DATA* data, const SetEntry& entry)
{
    data->ClassGuid = kHidSetupClassGuid;
    data->DevInst = entry.devInst;
    data->Reserved = 0;
}

// A read or write that blocks: counted on its collection while it lasts, and
// cancellable through its thread when the kit created that thread. The
// caller holds mx for the object's whole life.
class BlockingIo {
public:
    // Registers the wait in one step under mx: the count makes it visible to PendingReads or
    // PendingWrites, and the thread fields let CancelSynchronousIo find it. A thread the kit did
    // not create has no ThreadObj, so it is counted but cannot be cancelled.
    BlockingIo(size_t& pending, std::condition_variable& wake) : m_pending(pending), m_thread(CurrentThread())
    {
        ++m_pending;
        if (m_thread != nullptr) {
            m_thread->ioPending = true;
            // A new wait starts uncancelled; the flag belongs to this one operation, not to the
            // thread.
            m_thread->ioCancelled = false;
            m_thread->ioWake = &wake;
        }
    }
    // Runs with mx held again, since a condition variable wait reacquires the lock before it
    // returns. Clearing ioWake matters because it points into a Member that may be destroyed once
    // the operation has ended.
    ~BlockingIo()
    {
        --m_pending;
        if (m_thread != nullptr) {
            m_thread->ioPending = false;
            m_thread->ioCancelled = false;
            m_thread->ioWake = nullptr;
        }
    }
    // A copy would take the count down twice and clear the thread's fields while the first wait
    // still goes on.
    BlockingIo(const BlockingIo&) = delete;
    BlockingIo& operator=(const BlockingIo&) = delete;

    bool Cancelled() const { return m_thread != nullptr && m_thread->ioCancelled; }

private:
    // Refers to a counter inside the Member, so the caller must keep that member alive for as long
    // as this object exists.
    size_t& m_pending;
    ThreadObj* m_thread;
};

// Waits on the member until the condition holds, counting every wake-up
// that finds it false.
template <class Condition>
void MemberWaitLocked(Machine& m, std::unique_lock<std::mutex>& lock, Member& member, Condition condition)
{
    // A condition that already holds costs no wait and leaves the idle count unchanged.
    if (condition())
        return;
    // The increment runs only after a wake-up that found the condition false. If the third wake-up
    // is the one that satisfies it, idleWakeups grows by 2. The wait releases mx, so other machine
    // state may have changed when this returns.
    for (member.changed.wait(lock); !condition(); member.changed.wait(lock))
        ++m.idleWakeups;
}

// Waits while the collection is wedged. False (with the last error) when the
// device went away or the wait was cancelled.
bool WriteBlockWaitLocked(Machine& m, std::unique_lock<std::mutex>& lock, Member& member)
{
    const PathState& path = *member.state;
    if (!path.writeBlock)
        return true;
    BlockingIo io(member.pendingWrites, member.changed);
    // Three events end the wait: the unplug, a cancel, or the release of the block. More than one
    // can be true by the time this thread gets the lock back, so the checks below set the
    // priority: a missing device first, then an open path, and a cancel last.
    MemberWaitLocked(m, lock, member, [&] { return !member.present || io.Cancelled() || !path.writeBlock; });
    if (!member.present) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    // A cancel that comes after the collection took the write changes nothing.
    if (path.writeBlock) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return false;
    }
    return true;
}

// Adds up one counter, chosen by the member pointer, over the plugged-in members with this path.
// Waits on an instance that has been removed are no longer included, even if their threads have
// yet to wake.
size_t PendingCount(const std::wstring& interfacePath, size_t Member::*counter)
{
    const std::wstring key = Lower(interfacePath);
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    size_t count = 0;
    for (const auto& member : m.members) {
        if (member->pathKey == key)
            count += (*member).*counter;
    }
    return count;
}

// Runs the firmware hook with the report as a vector. The writing thread's
// own buffer keeps its capacity from one report to the next, so a write
// allocates nothing; a hook that writes again (nested) gets a buffer of its own.
void HookRun(const WriteHook& hook, const uint8_t* bytes, size_t count)
{
    thread_local std::vector<uint8_t> t_report;
    thread_local bool t_inUse = false;
    if (t_inUse) {
        hook(std::vector<uint8_t>(bytes, bytes + count));
        return;
    }
    // The flag is cleared by a destructor so that a hook that throws does not leave the thread's
    // buffer marked as busy.
    struct InUse {
        InUse() { t_inUse = true; }
        ~InUse() { t_inUse = false; }
    } inUse;
    t_report.assign(bytes, bytes + count);
    hook(t_report);
}

// Builds the reply to the control request. A raw reply, once set, takes the place of the normal
// one and skips its size check, so a caller can be given a reply of any length, cut to its buffer.
BOOL FilterDriverReply(const FilterDriver& driver, void* outBuffer, DWORD outBufferSize, DWORD* bytesReturned)
{
    if (driver.rawReplySet) {
        const DWORD count = std::min(static_cast<DWORD>(driver.rawReply.size()), outBufferSize);
        // The output buffer may be null when its size is 0, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (count != 0)
            std::memcpy(outBuffer, driver.rawReply.data(), count);
        if (bytesReturned != nullptr)
            *bytesReturned = count;
        return TRUE;
    }
    if (outBufferSize < FILTER_DRIVER_REPLY_SIZE) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Bytes 0-3 unused, then the key path, NUL-terminated within the reply.
    uint8_t reply[FILTER_DRIVER_REPLY_SIZE] = {};
    // Room left after the 4 leading bytes, in whole characters, less one for the terminator. It
    // follows the host's wchar_t, which is 2 bytes on Windows and usually 4 elsewhere.
    constexpr size_t kMaxChars = (FILTER_DRIVER_REPLY_SIZE - 4) / sizeof(wchar_t) - 1;
    // A longer key path is cut here. The buffer starts zeroed, so the character after the copied
    // ones is already the NUL.
    const size_t chars = std::min(driver.kernelKeyPath.size(), kMaxChars);
    std::memcpy(reply + 4, driver.kernelKeyPath.data(), chars * sizeof(wchar_t));
    std::memcpy(outBuffer, reply, sizeof(reply));
    if (bytesReturned != nullptr)
        *bytesReturned = FILTER_DRIVER_REPLY_SIZE;
    return TRUE;
}

} // namespace

// Finds the state of a path or creates it on first use, so hooks, failures and blocks can be set
// before the device is plugged in. The key must be lower-cased by the caller, or one path would
// get two separate states.
std::shared_ptr<PathState> PathStateLocked(Machine& m, const std::wstring& pathKey)
{
    std::shared_ptr<PathState>& state = m.paths[pathKey];
    if (!state) {
        state = std::make_shared<PathState>();
        // A path first used after WritesKeepAll must follow the current setting too, as that call
        // only reaches the paths that exist at the time.
        state->writes.KeepAll(m.keepAllWrites);
    }
    return state;
}

// Plugs in a new instance at the end of the enumeration order. Plugging the same path in again
// picks up the existing PathState, with its write log, hook and fault settings, but starts with an
// empty input queue. Handles opened on an earlier instance stay with that one and keep failing.
void DeviceAddLocked(Machine& m, const std::wstring& instanceId, const std::wstring& interfacePath)
{
    auto member = std::make_shared<Member>();
    member->instanceId = instanceId;
    member->path = interfacePath;
    member->pathKey = Lower(interfacePath);
    member->state = PathStateLocked(m, member->pathKey);
    // Each plug-in takes a fresh number, so a device that returns is not mistaken for its earlier
    // instance.
    member->devInst = m.nextDevInst++;
    m.devInstIds[member->devInst] = instanceId;
    m.members.push_back(std::move(member));
}

namespace {

// Marks the instance as gone, drops its unread reports and wakes the blocked reads and writes,
// which then fail with ERROR_DEVICE_NOT_CONNECTED. Open handles still share ownership of the
// member, so it outlives its removal from the list.
void MemberUnplugLocked(Member& member)
{
    member.present = false;
    member.input.clear();
    member.changed.notify_all();
}

} // namespace

// Unplugs everything and forgets the instance identifiers. The path states stay, along with their
// logs and hooks.
void DevicesClearLocked(Machine& m)
{
    for (auto& member : m.members)
        MemberUnplugLocked(*member);
    // The members must be marked and woken before this, because afterwards the list no longer
    // leads to them and a blocked thread would sleep on.
    m.members.clear();
    m.devInstIds.clear();
}

void OnWriteLocked(Machine& m, const std::wstring& interfacePath, WriteHook hook)
{
    // An empty function removes the hook. The shared pointer lets WriteFile take a reference under
    // the lock and call the hook after releasing it, so replacing a hook does not destroy one that
    // is still running.
    PathStateLocked(m, Lower(interfacePath))->hook = hook ? std::make_shared<WriteHook>(std::move(hook)) : nullptr;
}

} // namespace KXSimInternal

namespace KXOs {

using namespace KXSimInternal;

void HidD_GetHidGuid(GUID* guid)
{
    if (guid != nullptr)
        *guid = kHidInterfaceGuid;
}

// Builds a snapshot of the matching members. Devices plugged in or removed later do not change a
// set that is already open. A class other than HID, or a call without DIGCF_DEVICEINTERFACE,
// succeeds with an empty set.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const wchar_t* enumerator, void* /*hwndParent*/, DWORD flags)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    if (m.setupApiFail) {
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    if (classGuid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DevInfoSetObj>();
    // Only HID interfaces exist on this machine.
    if (GuidEqual(*classGuid, kHidInterfaceGuid) && (flags & DIGCF_DEVICEINTERFACE) != 0) {
        for (const auto& member : m.members) {
            if (InstanceMatchesEnumerator(member->instanceId, enumerator))
                set->entries.push_back(SetEntry{member->instanceId, member->path, member->devInst});
        }
    }
    return HandleInsertLocked(m, set);
}

// Callers step memberIndex up from 0 until ERROR_NO_MORE_ITEMS ends the list. cbSize must be
// filled in beforehand.
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, SP_DEVINFO_DATA* deviceInfoData)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto object = HandleUseLocked<DevInfoSetObj>(m, set, Kind::DevInfoSet);
    if (!object)
        return FALSE;
    if (deviceInfoData == nullptr || deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(deviceInfoData == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (memberIndex >= object->entries.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    DeviceInfoFill(deviceInfoData, object->entries[memberIndex]);
    return TRUE;
}

// Here memberIndex counts within the entries left after the optional device filter. With a filter
// that matches only the third entry of the set, index 0 yields that entry and index 1 ends the
// list.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* deviceInfoData, const GUID* interfaceClassGuid,
                                 DWORD memberIndex, SP_DEVICE_INTERFACE_DATA* deviceInterfaceData)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto object = HandleUseLocked<DevInfoSetObj>(m, set, Kind::DevInfoSet);
    if (!object)
        return FALSE;
    if (interfaceClassGuid == nullptr || deviceInterfaceData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        (deviceInfoData != nullptr && deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // An interface class other than HID gives an empty list, so it ends with ERROR_NO_MORE_ITEMS
    // rather than a parameter error.
    const std::vector<size_t> entries = GuidEqual(*interfaceClassGuid, kHidInterfaceGuid)
                                            ? InterfaceEntries(*object, deviceInfoData)
                                            : std::vector<size_t>();
    if (memberIndex >= entries.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    deviceInterfaceData->InterfaceClassGuid = kHidInterfaceGuid;
    deviceInterfaceData->Flags = SPINT_ACTIVE;
    deviceInterfaceData->Reserved = entries[memberIndex] + 1; // which member the detail call describes
    return TRUE;
}

// Meant to be called twice: first with a null detail and size 0, which fails with
// ERROR_INSUFFICIENT_BUFFER but reports the size needed, then with a buffer of that size whose
// cbSize is set. cbSize is the size of the fixed structure, not of the buffer.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* deviceInterfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfoData)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto object = HandleUseLocked<DevInfoSetObj>(m, set, Kind::DevInfoSet);
    if (!object)
        return FALSE;
    // Reserved is the entry's position plus one, so 0 marks a structure that no enumeration has
    // filled. The upper bound rejects a value taken from a larger set.
    if (deviceInterfaceData == nullptr || deviceInterfaceData->Reserved == 0 ||
        deviceInterfaceData->Reserved > object->entries.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SetEntry& entry = object->entries[deviceInterfaceData->Reserved - 1];
    // Includes the terminating NUL: a path of 10 characters takes 11 * sizeof(wchar_t) bytes,
    // which is 22 with 2-byte characters.
    const size_t pathBytes = (entry.path.size() + 1) * sizeof(wchar_t);
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + pathBytes);
    // Stored before the buffer checks, since the caller needs the size precisely when the call
    // fails.
    if (requiredSize != nullptr)
        *requiredSize = needed;
    if (detail == nullptr) {
        SetLastError(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) ||
        (deviceInfoData != nullptr && deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, entry.path.c_str(), pathBytes);
    if (deviceInfoData != nullptr)
        DeviceInfoFill(deviceInfoData, entry);
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto it = m.handles.find(reinterpret_cast<uintptr_t>(set));
    // The kind is checked so that a file or thread handle passed by mistake is refused and stays
    // open.
    if (it == m.handles.end() || it->second->kind != Kind::DevInfoSet) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    m.handles.erase(it);
    return TRUE;
}

// Gives the length in characters without the terminator, so the buffer for CM_Get_Device_IDW must
// be one longer. Errors come back as the return value and the last error is left alone.
CONFIGRET CM_Get_Device_ID_Size(ULONG* length, DEVINST devInst, ULONG flags)
{
    if (length == nullptr)
        return CR_INVALID_POINTER;
    if (flags != 0)
        return CR_INVALID_FLAG;
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto it = m.devInstIds.find(devInst);
    if (it == m.devInstIds.end())
        return CR_FAILURE;
    *length = static_cast<ULONG>(it->second.size());
    return CR_SUCCESS;
}

// Copies the identifier with its NUL. DeviceRemove leaves the identifier table alone, so a device
// instance from an older snapshot can still be looked up after the unplug.
CONFIGRET CM_Get_Device_IDW(DEVINST devInst, wchar_t* buffer, ULONG bufferLength, ULONG flags)
{
    if (buffer == nullptr)
        return CR_INVALID_POINTER;
    if (flags != 0)
        return CR_INVALID_FLAG;
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto it = m.devInstIds.find(devInst);
    if (it == m.devInstIds.end())
        return CR_FAILURE;
    const std::wstring& id = it->second;
    // An identifier of 20 characters needs a bufferLength of at least 21; with 20 nothing is
    // written.
    if (bufferLength < id.size() + 1)
        return CR_BUFFER_SMALL;
    std::wmemcpy(buffer, id.c_str(), id.size() + 1);
    return CR_SUCCESS;
}

// Opens the filter driver or a plugged-in collection by name, ignoring case. Access, sharing and
// the other arguments have no effect, and several handles may be open on one collection, all
// drawing on the same input queue.
HANDLE CreateFileW(const wchar_t* fileName, DWORD /*desiredAccess*/, DWORD /*shareMode*/, void* /*securityAttributes*/,
                   DWORD /*creationDisposition*/, DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/)
{
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring key = Lower(fileName);
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    if (key == kFilterDriverName) {
        if (!m.filter.present) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return HandleInsertLocked(m, std::make_shared<FilterFileObj>());
    }
    std::shared_ptr<Member> member = PresentMemberLocked(m, key);
    if (!member) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return HandleInsertLocked(m, std::make_shared<FileObj>(member));
}

// Takes one report per call and blocks while the queue is empty. The wait ends with a report, an
// unplug or a cancel. Overlapped reads are refused.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (overlapped != nullptr || (buffer == nullptr && bytesToRead != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Machine& m = TheMachine();
    std::unique_lock<std::mutex> lock(m.mx);
    std::shared_ptr<FileObj> object = HidFileLocked(m, file);
    if (!object)
        return FALSE;
    Member& member = *object->member;
    // The waiting scope closes before the report is taken, so a read that has its data no longer
    // counts as pending and can no longer be cancelled.
    if (member.present && member.input.empty()) {
        BlockingIo io(member.pendingReads, member.changed);
        MemberWaitLocked(m, lock, member, [&] { return !member.present || !member.input.empty() || io.Cancelled(); });
        // A cancel that comes after the report arrived changes nothing.
        if (member.present && member.input.empty()) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return FALSE;
        }
    }
    if (!member.present) {
        // Checked after the wait as well as for a device that was already gone. Unplugging empties
        // the queue, so there is no last report to deliver.
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    const std::vector<uint8_t> report = std::move(member.input.front());
    // The whole report leaves the queue even when the buffer is smaller. Reading a 64-byte report
    // with room for 16 returns 16 bytes, and the next read starts with the next report.
    member.input.pop_front();
    const DWORD count = std::min(static_cast<DWORD>(report.size()), bytesToRead);
    if (count != 0)
        std::memcpy(buffer, report.data(), count);
    if (bytesRead != nullptr)
        *bytesRead = count;
    return TRUE;
}

// Waits out a block, then logs the report and runs the path's hook on the calling thread. Only
// writes that get past the block and failure checks are logged.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    if (overlapped != nullptr || (buffer == nullptr && bytesToWrite != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    std::shared_ptr<WriteHook> hook;
    {
        Machine& m = TheMachine();
        std::unique_lock<std::mutex> lock(m.mx);
        std::shared_ptr<FileObj> object = HidFileLocked(m, file);
        if (!object)
            return FALSE;
        Member& member = *object->member;
        if (!member.present) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
        if (!WriteBlockWaitLocked(m, lock, member))
            return FALSE;
        PathState& path = *member.state;
        // Tested after the block, so a failure switched on while the write was held up still
        // applies to it.
        if (path.writeFail) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        path.writes.Append(bytes, bytesToWrite);
        // Taken under the lock along with the log entry; a hook set after this point sees only
        // later writes.
        hook = path.hook;
        // Wakes WaitForWrites before the hook has run, so a thread waiting there may go on before
        // the firmware's answer is queued.
        path.written.notify_all();
    }
    if (bytesWritten != nullptr)
        *bytesWritten = bytesToWrite;
    // The firmware answers on the writing thread, outside every machine lock.
    if (hook)
        HookRun(*hook, bytes, bytesToWrite);
    return TRUE;
}

// Ends the blocking read or write of a thread the kit created. Success means the request was
// delivered, not that the operation fails: a report that arrives before the thread wakes still
// completes the read.
BOOL CancelSynchronousIo(HANDLE thread)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto object = HandleUseLocked<ThreadObj>(m, thread, Kind::Thread);
    if (!object)
        return FALSE;
    // Nothing to cancel when the thread is not in a wait, and a second cancel of the same wait is
    // refused in the same way. A cancel that comes too early is not remembered for the next
    // operation.
    if (!object->ioPending || object->ioCancelled) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    object->ioCancelled = true;
    if (object->ioWake != nullptr)
        object->ioWake->notify_all();
    return TRUE;
}

// Serves one control code, on the filter driver's handle. A collection's handle is valid but knows
// no codes, so it gets ERROR_INVALID_FUNCTION instead of ERROR_INVALID_HANDLE.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* /*inBuffer*/, DWORD /*inBufferSize*/, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, void* overlapped)
{
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    if (overlapped != nullptr || (outBuffer == nullptr && outBufferSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    std::shared_ptr<KObject> object = HandleFindLocked(m, device);
    if (!object || (object->kind != Kind::FilterFile && object->kind != Kind::File)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->kind != Kind::FilterFile || ioControlCode != FILTER_DRIVER_IOCTL) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    // The driver can be removed while a handle to it is open, so its presence is checked again for
    // each request.
    if (!m.filter.present) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    if (m.filter.failRequest) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return FilterDriverReply(m.filter, outBuffer, outBufferSize, bytesReturned);
}

} // namespace KXOs

namespace KXSim {

using namespace KXSimInternal;

void DeviceAdd(const std::wstring& instanceId, const std::wstring& interfacePath)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    DeviceAddLocked(m, instanceId, interfacePath);
}

// Unplugs all instances that share this path. The path's log, hook and fault settings remain for a
// later DeviceAdd.
void DeviceRemove(const std::wstring& interfacePath)
{
    const std::wstring key = Lower(interfacePath);
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    // Moves the departing members to the end and keeps the others in enumeration order. A
    // partition is used because the tail is still read below; std::remove_if would leave
    // unspecified pointers there.
    auto gone = std::stable_partition(m.members.begin(), m.members.end(),
                                      [&](const std::shared_ptr<Member>& member) { return member->pathKey != key; });
    for (auto it = gone; it != m.members.end(); ++it)
        MemberUnplugLocked(**it);
    m.members.erase(gone, m.members.end());
}

// Looks the path up without creating it, so asking about an unknown path returns an empty list and
// leaves no state behind.
std::vector<std::vector<uint8_t>> Writes(const std::wstring& interfacePath)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto it = m.paths.find(Lower(interfacePath));
    return it == m.paths.end() ? std::vector<std::vector<uint8_t>>() : it->second->writes.Reports();
}

uint64_t WriteCount(const std::wstring& interfacePath)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    auto it = m.paths.find(Lower(interfacePath));
    return it == m.paths.end() ? 0 : it->second->writes.Count();
}

void WritesKeepAll(bool keepAll)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    m.keepAllWrites = keepAll;
    for (auto& path : m.paths)
        path.second->writes.KeepAll(keepAll);
}

// Returns at once if the count has already been reached, and false if the time runs out first. The
// path need not have a device or any state yet.
bool WaitForWrites(const std::wstring& interfacePath, size_t count, unsigned timeoutMs)
{
    Machine& m = TheMachine();
    std::unique_lock<std::mutex> lock(m.mx);
    // Held here, the path's state outlives a Reset during the wait.
    const std::shared_ptr<PathState> path = PathStateLocked(m, Lower(interfacePath));
    return path->written.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return path->writes.Count() >= count; });
}

void WritesClear()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    for (auto& path : m.paths)
        path.second->writes.Clear();
}

// Queues a report for the first plugged-in member with this path. It takes mx, so it must not be
// called with that lock held.
void InputPush(const std::wstring& interfacePath, const std::vector<uint8_t>& report)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    // An absent device sends nothing.
    std::shared_ptr<Member> member = PresentMemberLocked(m, Lower(interfacePath));
    if (!member)
        return;
    member->input.push_back(report);
    // Readers and blocked writers sleep on the same condition variable. Waking a single thread
    // could pick a writer, which would go back to sleep and leave the reader waiting.
    member->changed.notify_all();
}

void OnWrite(const std::wstring& interfacePath, std::function<void(const std::vector<uint8_t>&)> hook)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    OnWriteLocked(m, interfacePath, std::move(hook));
}

void WriteFail(const std::wstring& interfacePath, bool fail)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    PathStateLocked(m, Lower(interfacePath))->writeFail = fail;
}

// Holds up writes to the path until it is switched off. The setting stays with the path, so it
// also applies to a device plugged in later.
void WriteBlock(const std::wstring& interfacePath, bool block)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    const std::wstring key = Lower(interfacePath);
    PathStateLocked(m, key)->writeBlock = block;
    // The flag lives in the path's state but writers sleep on their own member, so each member
    // with this path has to be woken.
    for (const auto& member : m.members) {
        if (member->pathKey == key)
            member->changed.notify_all();
    }
}

size_t PendingReads(const std::wstring& interfacePath)
{
    return PendingCount(interfacePath, &Member::pendingReads);
}

size_t PendingWrites(const std::wstring& interfacePath)
{
    return PendingCount(interfacePath, &Member::pendingWrites);
}

// Installs the driver or changes its key path. A raw reply or failure set earlier stays in force,
// and a raw reply still hides the key path given here.
void FilterDriverSet(const std::wstring& kernelKeyPath)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    m.filter.present = true;
    m.filter.kernelKeyPath = kernelKeyPath;
}

void FilterDriverRemove()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    // Starting from a fresh FilterDriver also drops the raw reply and the failure setting, not
    // just the presence.
    m.filter = FilterDriver();
}

// Does not install the driver: without FilterDriverSet or the default rig, opening it still fails.
// An empty reply is a valid choice and makes the request succeed with 0 bytes.
void FilterDriverSetRawReply(const std::vector<uint8_t>& reply)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    m.filter.rawReplySet = true;
    m.filter.rawReply = reply;
}

// Makes the control request fail with ERROR_GEN_FAILURE while opening the driver still works. It
// takes priority over a raw reply.
void FilterDriverFailRequest(bool fail)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    m.filter.failRequest = fail;
}

} // namespace KXSim
