/*
 * Finds the maker's HID devices among those present and builds a device object for one of them.
 * The constructor opens the device information set, and both GetInstance forms rely on
 * _GetInstance, which counts recognised hardware ids up to the wanted position, reads the
 * interface path there and creates a wheel or an add-on. Searching by path builds the candidates
 * one after another and releases those that do not match. A device handed out belongs to the
 * caller, who has to release it.
 */
#include "discovery/KXDeviceEnumeratorImpl.h"

#include <cwchar>
#include <cwctype>
#include <new>

#include "KXDeviceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceAddOn.h"
#include "device/KXDeviceWheel.h"
#include "discovery/KXDeviceCatalogue.h"

namespace {

// bIsWheel decides two things: whether secondary collections are turned away, and which device
// class _GetInstance creates.
struct KX_RECOGNISED_PREFIX {
    const wchar_t* szPrefix;
    bool bIsWheel;
};

// Hardware-id prefixes of the maker's devices, wheel bases first. The case of
// the letters is of no account.
constexpr KX_RECOGNISED_PREFIX kRecognisedPrefixes[] = {
    {L"HID\\Vid_3e9a&Pid_0197", true},  {L"HID\\vid_3e9a&Pid_0011", true},  {L"HID\\vid_3e9a&Pid_038e", true},
    {L"HID\\vid_3e9a&Pid_0001", true},  {L"HID\\vid_3e9a&Pid_0004", true},  {L"HID\\vid_3e9a&Pid_0e03", true},
    {L"HID\\vid_3e9a&Pid_0005", true},  {L"HID\\vid_3e9a&Pid_0006", true},  {L"HID\\vid_3e9a&Pid_0007", true},
    {L"HID\\vid_3e9a&Pid_0008", true},  {L"HID\\vid_3e9a&Pid_0009", true},  {L"HID\\vid_3e9a&Pid_000A", true},
    {L"HID\\vid_3e9a&pid_1839", false}, {L"HID\\vid_3e9a&pid_183B", false}, {L"HID\\vid_3e9a&pid_6204", false},
    {L"HID\\vid_3e9a&pid_1a95", false}, {L"HID\\vid_3e9a&Pid_1a92", false}, {L"HID\\vid_3e9a&Pid_1a93", false},
};

// A wheel base's second and third collections are parts of its first one.
// The forms are searched exactly as written.
constexpr const wchar_t* kSecondaryCollections[] = {L"col02", L"COL02", L"col03", L"COL03"};

// Reads count characters from both sides without looking for a terminator, so callers have to
// compare the lengths first.
bool CharactersEqualIgnoreCase(const wchar_t* pLeft, const wchar_t* pRight, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (std::towlower(static_cast<std::wint_t>(pLeft[i])) != std::towlower(static_cast<std::wint_t>(pRight[i])))
            return false;
    }
    return true;
}

// A hardware id goes on after the product id, so only its start is compared. The prefixes have 21
// characters, and a shorter id fails before any character is read.
bool BeginsWithIgnoreCase(const std::wstring& text, const wchar_t* prefix)
{
    const size_t cchPrefix = std::wcslen(prefix);
    return text.size() >= cchPrefix && CharactersEqualIgnoreCase(text.c_str(), prefix, cchPrefix);
}

// The public entry point lower-cases the link it is given while the enumerated path keeps its own
// spelling, so an exact comparison could miss the same device.
bool EqualsIgnoreCase(const std::wstring& text, const wchar_t* other)
{
    return text.size() == std::wcslen(other) && CharactersEqualIgnoreCase(text.c_str(), other, text.size());
}

// HidSymbolicLink holds 255 characters and the terminator; a shortened path
// would name no device, so a longer one is refused.
bool SymbolicLinkFits(const std::wstring& devicePath)
{
    return devicePath.size() < KX_HID_SYMBOLIC_LINK_CHARS;
}

} // namespace

KXDeviceEnumeratorImpl::KXDeviceEnumeratorImpl()
{
    DebugTrace(TRACE_FLOW, ">> [%s]\n", "KXDeviceEnumeratorImpl::KXDeviceEnumeratorImpl");
    KXOs::GUID guid = {};
    // The set is a snapshot of the HID interfaces present at this moment; a device plugged in
    // later is seen only by a new enumerator.
    KXOs::HidD_GetHidGuid(&guid);
    // A set that does not open is reported by Initialize; every step after it fails.
    Initialize(&guid, nullptr, KXOs::DIGCF_DEVICEINTERFACE | KXOs::DIGCF_PRESENT);
    DebugTrace(TRACE_FLOW, "<< [%s]\n", "KXDeviceEnumeratorImpl::KXDeviceEnumeratorImpl");
}

KXDeviceEnumeratorImpl::~KXDeviceEnumeratorImpl()
{
    DebugTrace(TRACE_FLOW, ">> [%s]\n", "KXDeviceEnumeratorImpl::~KXDeviceEnumeratorImpl");
    Destroy();
}

// Index counts recognised devices from 0. A negative index equals no count, so the walk runs to
// the end of the set and fails.
int32_t KXDeviceEnumeratorImpl::GetInstance(int32_t index, IKXDevice** ppDevice)
{
    std::wstring devicePath;
    return _GetInstance(index, devicePath, ppDevice) ? KX_SUCCESS : KX_ERROR_FAILED;
}

// Each pass restarts _GetInstance from the first member of the set, and a candidate is fully
// constructed before its path is compared. On success *ppDevice holds the matching device.
bool KXDeviceEnumeratorImpl::GetInstance(const wchar_t* symbolicLink, IKXDevice** ppDevice)
{
    DebugTrace(TRACE_FLOW, ">> [%s]\n", "KXDeviceEnumeratorImpl::GetInstance");
    if (symbolicLink == nullptr)
        return false;
    for (int32_t position = 0;; ++position) {
        std::wstring SymbolicLinkCurrentTemp;
        // The path tells the failures apart: it is empty at the end of the set, which ends the
        // search, and longer than the limit when the device was refused.
        if (!_GetInstance(position, SymbolicLinkCurrentTemp, ppDevice)) {
            // A refused device keeps its position; the devices behind it are
            // still searched.
            if (!SymbolicLinkFits(SymbolicLinkCurrentTemp))
                continue;
            return false;
        }
        // A device that does not match is released before the next pass, because _GetInstance
        // overwrites *ppDevice.
        if (EqualsIgnoreCase(SymbolicLinkCurrentTemp, symbolicLink))
            return true;
        (*ppDevice)->Release();
        *ppDevice = nullptr;
    }
}

bool KXDeviceEnumeratorImpl::_GetInstance(int32_t index, std::wstring& devicePathOut, IKXDevice** ppDevice)
{
    DebugTrace(TRACE_FLOW, ">> [%s]\n", "KXDeviceEnumeratorImpl::_GetInstance");
    // GetInstance judges a failure by this string, so text left from an earlier call must not
    // survive.
    devicePathOut.clear();
    bool bIsWheel = false;
    KXOs::DWORD memberIndex = 0;
    for (int32_t recognisedCount = 0;; ++memberIndex) {
        std::wstring EnumeratedDeviceHwId;
        if (!EnumDevice(memberIndex, EnumeratedDeviceHwId))
            return false;
        if (!_isKorvaneDevice(EnumeratedDeviceHwId, bIsWheel))
            continue;
        // The break skips the increment, so memberIndex stays on the device found. If members 1
        // and 3 are recognised and index is 1, the count is 0 at member 1 and 1 at member 3, and
        // the loop ends with memberIndex 3.
        if (recognisedCount == index)
            break;
        ++recognisedCount;
    }
    // A device and its HID interface share their position in the set.
    if (!EnumInterface(memberIndex, devicePathOut)) {
        DebugTrace(TRACE_ERROR, "[%s]:: DeviceHwIdGet Fails", "KXDeviceEnumeratorImpl::_GetInstance");
        return false;
    }
    if (!SymbolicLinkFits(devicePathOut)) {
        DebugTrace(TRACE_ERROR, "KXDeviceEnumeratorImpl::_GetInstance failed! HidSymbolicLink too long\n");
        return false;
    }
    // Zero-filled because wstring::copy below writes no terminator; at most 255 characters are
    // copied, and the last element stays 0.
    KX_HID_DEVICE_DETAIL devHidDetail = {};
    // Comes from the interface path, while the wheel decision comes from the hardware id. A path
    // without a known pattern leaves 0 here and the device is still created.
    devHidDetail.ProductId = KXUtil::Device::GetDevicePIDBySymbolicLinkName(devicePathOut.c_str());
    devicePathOut.copy(devHidDetail.HidSymbolicLink, KX_HID_SYMBOLIC_LINK_CHARS - 1);

    IKXDevice* pDevice = nullptr;
    // The detail lives in this stack frame, so a constructor must copy what it keeps. The nothrow
    // form covers only the allocation of the object; an exception from inside a constructor still
    // passes through to the entry points.
    if (bIsWheel)
        pDevice = new (std::nothrow) KXDeviceWheel(&devHidDetail);
    else
        pDevice = new (std::nothrow) KXDeviceAddOn(&devHidDetail);
    if (pDevice == nullptr) {
        DebugTrace(TRACE_ERROR, "[%s]:: No Memory", "KXDeviceEnumeratorImpl::_GetInstance");
        return false;
    }
    *ppDevice = pDevice;
    return true;
}

// bIsWheel is written only when the result is true. The first matching prefix settles the answer,
// so a wheel's second or third collection is refused without trying later entries, and it takes up
// no position in the count kept by _GetInstance.
bool KXDeviceEnumeratorImpl::_isKorvaneDevice(std::wstring deviceInstanceId, bool& bIsWheel)
{
    for (const KX_RECOGNISED_PREFIX& entry : kRecognisedPrefixes) {
        if (!BeginsWithIgnoreCase(deviceInstanceId, entry.szPrefix))
            continue;
        // Every collection of an add-on is a device of its own.
        if (entry.bIsWheel) {
            for (const wchar_t* collection : kSecondaryCollections) {
                if (deviceInstanceId.find(collection) != std::wstring::npos) {
                    DebugTrace(TRACE_ERROR, "KXDeviceEnumeratorImpl::_isKorvaneDevice col02/col03 found!");
                    return false;
                }
            }
        }
        bIsWheel = entry.bIsWheel;
        return true;
    }
    return false;
}
