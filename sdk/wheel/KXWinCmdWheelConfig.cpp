/*
 * Reads the wheel's settings from registry values below the device's hardware key and sends a few
 * raw requests to the wheel. At construction it asks the filter driver for the kernel path of that
 * key, strips the machine prefix and keeps the rest as the name that PrivateRead uses for each
 * lookup. It then records the starting rotation and opens a second handle to the key for change
 * notifications. Wheel and rim types pass through tables that turn registry numbers into the kit's
 * numbers. Destroy closes the notification key before deleting the object; the destructor does
 * not.
 */
#include "wheel/KXWinCmdWheelConfig.h"

#include <cstring>
#include <cwchar>

#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "core/KXRegistry.h"
#include "device/KXDeviceBaseCommon.h"

namespace {

const wchar_t kFilterDriverName[] = L"\\\\.\\ZEVodiveVad";
constexpr KXOs::DWORD kIoctlHardwareKeyName = 0x226028;
// Four header bytes leave 1024 for the path, which is 512 characters, terminator included, where
// wchar_t takes two bytes.
constexpr size_t kIoctlInfoBytes = 1028;
constexpr size_t kIoctlHeaderBytes = 4;
constexpr size_t kKernelPrefixChars = 18; // "\REGISTRY\MACHINE\"
constexpr uint32_t kDefaultWheelRotation = 900;
constexpr uint32_t kButtonModuleConnected = 21;
// Starting value for the CompR8Mode read. It is neither 0 nor 1, so it cannot pass for a valid
// mode.
constexpr uint32_t kCompR8ModeInvalid = 0xFFFFFFFF;

// Indexed by registry value. The mapping is not one to one: 3 and 17 both give 1, and 11 and 12
// both give 11, so a kit number cannot always be turned back into its registry value.
const uint32_t kWheelTypeByRegistry[] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12, 13, 14, 15, 1, 17};
// Indexed by registry value, in the same way: 1 gives 2, 13 and 14 both give 1, and 15 gives 14.
const int32_t kRimTypeByRegistry[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1, 1, 14};

// True (and logged) when an out-parameter is null; checked before anything is
// read, so no output is left half filled.
bool OutputMissing(const char* szMethod, const uint32_t* pOutput, const char* szName)
{
    if (pOutput != nullptr)
        return false;
    DebugTrace(TRACE_ERROR, "%s failed! NULL == %s\n", szMethod, szName);
    return true;
}

} // namespace

// The order matters: the key name must be known before the rotation is read and before the
// notification key is opened. Without the HID interface the constructor stops early, leaving the
// name empty, the rotation 0 and the notification handle null.
KXWinCmdWheelConfig::KXWinCmdWheelConfig(KXDeviceBaseCommon* pDevice) : m_pDevice(pDevice)
{
    // The array has no initializer in the class, and an empty name is the sign that the lookup
    // failed.
    std::memset(m_RegistryHardwareKeyName, 0, sizeof(m_RegistryHardwareKeyName));
    if (m_pDevice == nullptr ||
        m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pICmdUsbHid)) != KX_SUCCESS) {
        DebugTrace(TRACE_ERROR, "KXWinCmdWheelConfig::KXWinCmdWheelConfig QueryInterface KX_INTERFACETYPE_WHEEL failed!\n");
        return;
    }
    if (!PrivateGetRegistryHardwareKeyName())
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::KXDeviceWheel Fail to read the registry values!\n");
    // Recorded once, so that later changes to the registry value do not alter what
    // InitialWheelRotationGet returns.
    m_dwInitialWheelRotation = SettingWheelRotationGet();
    PrivateRegistryHKeyNotifyOpen();
}

KXWinCmdWheelConfig::~KXWinCmdWheelConfig()
{
    DebugTrace(TRACE_FLOW, "KXWinCmdWheelConfig::~KXWinCmdWheelConfig\n");
}

// The key has to be closed here, since deleting the object does not release the registry handle.
void KXWinCmdWheelConfig::Destroy()
{
    PrivateRegistryHKeyNotifyClose();
    DebugTrace(TRACE_FLOW, "KXWinCmdWheelConfig::Destroy\n");
    delete this;
}

// The table has 19 entries, so 18 gives 17 while 19 and above give 0, the same result as registry
// value 0.
uint32_t KXWinCmdWheelConfig::WheelTypeFromRegistry(uint32_t value)
{
    if (value >= sizeof(kWheelTypeByRegistry) / sizeof(kWheelTypeByRegistry[0]))
        return 0;
    return kWheelTypeByRegistry[value];
}

// The table has 16 entries: 15 gives 14, and 16 or more gives 0.
int32_t KXWinCmdWheelConfig::RimTypeFromRegistry(uint32_t value)
{
    if (value >= sizeof(kRimTypeByRegistry) / sizeof(kRimTypeByRegistry[0]))
        return 0;
    return kRimTypeByRegistry[value];
}

// Every setting is looked up under the hardware key name found at construction, so each call sees
// the registry's current value rather than a cached one.
bool KXWinCmdWheelConfig::PrivateRead(const wchar_t* valueName, uint32_t* pValue)
{
    return KXUtil::Windows::RegistrySettingGet(m_RegistryHardwareKeyName, valueName, pValue, false);
}

// The reply holds the kernel path of the hardware key; a path no longer than
// the kernel prefix, or one not terminated within the buffer, gives no usable
// name, and the key name then stays empty.
bool KXWinCmdWheelConfig::PrivateGetRegistryHardwareKeyName()
{
    static const char kMethod[] = "KXWinCmdWheelConfig::PrivateGetRegistryHardwareKeyName";
    DebugTrace(TRACE_FLOW, "KXWinCmdWheelConfig::PrivateGetRegistryHardwareKeyName >>\n");
    // A share mode of 0 asks for exclusive use of the driver's device, so the handle is held just
    // for this one request.
    KXOs::HANDLE hDriver = KXOs::CreateFileW(kFilterDriverName, KXOs::GENERIC_READ | KXOs::GENERIC_WRITE, 0, nullptr,
                                             KXOs::OPEN_EXISTING, KXOs::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hDriver == KXOs::INVALID_HANDLE_VALUE) {
        DebugTrace(TRACE_ERROR, "::: ERROR: Can't open \\\\.\\ZEVodiveVad (%d)", static_cast<int>(KXOs::GetLastError()));
        return false;
    }
    // The control report is switched on around the driver request and off again straight after it,
    // whether or not the request succeeded. The result of either write is not checked.
    PrivateControlDeviceObjectSet(true);
    alignas(wchar_t) uint8_t IoctlInfo[kIoctlInfoBytes];
    std::memset(IoctlInfo, 0, sizeof(IoctlInfo));
    KXOs::DWORD ContBytesReturned = 0;
    const bool bAnswered = KXOs::DeviceIoControl(hDriver, kIoctlHardwareKeyName, nullptr, 0, IoctlInfo, sizeof(IoctlInfo),
                                                 &ContBytesReturned, nullptr) != KXOs::FALSE;
    // The error code is saved at once, because the write and CloseHandle that follow may replace
    // it.
    const KXOs::DWORD dwError = KXOs::GetLastError();
    PrivateControlDeviceObjectSet(false);
    KXOs::CloseHandle(hDriver);
    if (!bAnswered) {
        DebugTrace(TRACE_ERROR, "[%s] DeviceIoControl failed. %d", kMethod, static_cast<int>(dwError));
        return false;
    }

    // The buffer was zero-filled before the request, so a string that ends
    // within it is usable whatever byte count the driver reports.
    const size_t cchReply = (sizeof(IoctlInfo) - kIoctlHeaderBytes) / sizeof(wchar_t);
    const wchar_t* pKernelPath = reinterpret_cast<const wchar_t*>(IoctlInfo + kIoctlHeaderBytes);
    size_t cchPath = 0;
    // Counts characters up to the terminator without passing the end of the buffer. Reaching
    // cchReply means that no terminator was found.
    while (cchPath < cchReply && pKernelPath[cchPath] != L'\0')
        ++cchPath;
    if (cchPath == cchReply || cchPath <= kKernelPrefixChars) {
        DebugTrace(TRACE_ERROR, "[%s] failed! no usable key name in IoctlInfo (%u bytes)\n", kMethod,
                   static_cast<unsigned>(ContBytesReturned));
        return false;
    }
    // The check above guarantees more than 18 characters, so the subtraction cannot wrap. A
    // 60-character path leaves a 42-character key name; a longer remainder is cut to leave room
    // for the terminator.
    const size_t cchKey = cchPath - kKernelPrefixChars < kKeyNameChars - 1 ? cchPath - kKernelPrefixChars
                                                                            : kKeyNameChars - 1;
    std::wmemcpy(m_RegistryHardwareKeyName, pKernelPath + kKernelPrefixChars, cchKey);
    m_RegistryHardwareKeyName[cchKey] = L'\0';
    DebugTrace(TRACE_FLOW, "[%s] m_RegistryHardwareKeyName = %ls", kMethod, m_RegistryHardwareKeyName);
    DebugTrace(TRACE_FLOW, "KXWinCmdWheelConfig::PrivateGetRegistryHardwareKeyName <<\n");
    return true;
}

// Writes one full-size report whose first byte is 0 and whose other bytes are all 0xFF for on or
// all 0x00 for off. It uses m_pICmdUsbHid unchecked, which holds because the constructor returns
// before the key lookup when that interface is absent.
bool KXWinCmdWheelConfig::PrivateControlDeviceObjectSet(bool bOn)
{
    DebugTrace(TRACE_ERROR, "KXWinCmdWheelConfig::PrivateControlDeviceObjectSet >>\n");
    uint8_t Buffer[KX_HID_COMMAND_SIZE];
    std::memset(Buffer, bOn ? 0xFF : 0x00, sizeof(Buffer));
    // Set after the fill, which would otherwise leave 0xFF in the first byte when switching on.
    Buffer[0] = 0;
    uint32_t cbWritten = 0;
    const bool bWritten = m_pICmdUsbHid->Write(Buffer, sizeof(Buffer), &cbWritten, nullptr);
    DebugTrace(TRACE_FLOW, "KXWinCmdWheelConfig::PrivateControlDeviceObjectSet <<\n");
    return bWritten;
}

// Reads three values in turn and stops at the first failure. Outputs read before that point are
// already written, so a caller must not use any of them when the result is false.
bool KXWinCmdWheelConfig::SettingsGet(uint32_t* pWheelType, uint32_t* pFirmwareVersion, uint32_t* pSystemConfig)
{
    static const char kMethod[] = "KXWinCmdWheelConfig::SettingsGet";
    DebugTrace(TRACE_FLOW, ">> [%s]\n", kMethod);
    if (OutputMissing(kMethod, pWheelType, "pWheelType") || OutputMissing(kMethod, pFirmwareVersion, "pFirmwareVersion") ||
        OutputMissing(kMethod, pSystemConfig, "pSystemConfig"))
        return false;
    uint32_t dwValue = 0;
    if (!PrivateRead(L"WheelType", &dwValue)) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet szWheelTypeW failed!\n", kMethod);
        return false;
    }
    *pWheelType = WheelTypeFromRegistry(dwValue);
    if (!PrivateRead(L"FirmwareVersion", pFirmwareVersion)) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet FirmwareVersion failed!\n", kMethod);
        return false;
    }
    if (!PrivateRead(L"SystemConfig", pSystemConfig)) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet SystemConfig failed!\n", kMethod);
        return false;
    }
    DebugTrace(TRACE_INFO, ">> [%s]\n m_WheelType: %d\n FirmwareVersion: %d\n SystemConfig: %d", kMethod,
               static_cast<int>(*pWheelType), static_cast<int>(*pFirmwareVersion), static_cast<int>(*pSystemConfig));
    DebugTrace(TRACE_FLOW, "<< [%s]\n", kMethod);
    return true;
}

// Unlike SettingsGet, this goes on after a failed read, so one absent version does not hide the
// others. The result is true when all three reads succeeded.
bool KXWinCmdWheelConfig::SettingFirmwareVersionsGet(uint32_t* pFirmwareVersion, uint32_t* pFirmwareVersionMotor,
                                                     uint32_t* pFirmwareVersionRim)
{
    static const char kMethod[] = "KXWinCmdWheelConfig::SettingFirmwareVersionsGet";
    if (OutputMissing(kMethod, pFirmwareVersion, "pFirmwareVersion") ||
        OutputMissing(kMethod, pFirmwareVersionMotor, "pFirmwareVersionMotor") ||
        OutputMissing(kMethod, pFirmwareVersionRim, "pFirmwareVersionRim"))
        return false;
    bool bAll = true;
    if (!PrivateRead(L"FirmwareVersion", pFirmwareVersion)) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet FirmwareVersion failed!\n", kMethod);
        bAll = false;
    }
    if (!PrivateRead(L"FirmwareVersionMotor", pFirmwareVersionMotor)) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet FirmwareVersionMotor failed!\n", kMethod);
        bAll = false;
    }
    if (!PrivateRead(L"FirmwareVersionRim", pFirmwareVersionRim)) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet FirmwareVersionRim failed!\n", kMethod);
        bAll = false;
    }
    return bAll;
}

// Accepts the value without storing it and reports success. SettingAutoCenterGet goes on answering
// from the registry.
bool KXWinCmdWheelConfig::SettingAutoCenterSet(uint8_t)
{
    return true;
}

bool KXWinCmdWheelConfig::SettingAutoCenterGet()
{
    // Zero is the fallback for a read that supplies nothing, so the spring then counts as off.
    uint32_t dwValue = 0;
    if (!PrivateRead(L"AutoCenterSpring", &dwValue))
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet AutoCenterSpring failed!\n",
                   "KXWinCmdWheelConfig::SettingAutoCenterGet");
    return dwValue != 0;
}

// Tells whether a valid mode is present, not which one: both 0 and 1 give true. Wheel types
// outside 13 to 15 give false without touching the registry.
bool KXWinCmdWheelConfig::SettingCompR8ModeGet(int32_t wheelType)
{
    if (wheelType < 13 || wheelType > 15)
        return false;
    uint32_t dwValue = kCompR8ModeInvalid;
    if (!PrivateRead(L"CompR8Mode", &dwValue))
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet CompR8Mode failed!\n",
                   "KXWinCmdWheelConfig::SettingCompR8ModeGet");
    return dwValue == 0 || dwValue == 1;
}

// The value recorded at construction; SettingWheelRotationGet reads the registry afresh instead.
uint32_t KXWinCmdWheelConfig::InitialWheelRotationGet()
{
    return m_dwInitialWheelRotation;
}

uint32_t KXWinCmdWheelConfig::SettingWheelRotationGet()
{
    // Preset to 900, the result when the read supplies no value.
    uint32_t dwValue = kDefaultWheelRotation;
    if (!PrivateRead(L"WheelRotation", &dwValue))
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet WheelRotation failed!\n",
                   "KXWinCmdWheelConfig::SettingWheelRotationGet");
    return dwValue;
}

uint32_t KXWinCmdWheelConfig::SettingMpsFunctionGet()
{
    uint32_t dwValue = 0;
    if (!PrivateRead(L"MPSFunction", &dwValue))
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet MPSFunction failed!\n",
                   "KXWinCmdWheelConfig::SettingMpsFunctionGet");
    return dwValue;
}

// Just wheel types 7 to 15 have their RimType value read. For other types dwValue stays 0, which
// the table maps to rim type 0. A registry value of 5, for example, returns 6.
int32_t KXWinCmdWheelConfig::RimTypeGet(int32_t wheelType)
{
    static const char kMethod[] = "KXWinCmdWheelConfig::RimTypeGet";
    uint32_t dwValue = 0;
    if (wheelType >= 7 && wheelType <= 15 && !PrivateRead(L"RimType", &dwValue))
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet RimType failed!\n", kMethod);
    const int32_t rimType = RimTypeFromRegistry(dwValue);
    DebugTrace(TRACE_INFO, ">> [%s]\n RimType: %d\n", kMethod, static_cast<int>(rimType));
    return rimType;
}

int32_t KXWinCmdWheelConfig::ReservedValueGet()
{
    return 1;
}

bool KXWinCmdWheelConfig::ReservedFlagGet()
{
    return true;
}

// Arms one asynchronous notification on the key opened at construction. Windows signals the event
// for one change, so the caller must subscribe again to hear of the next.
bool KXWinCmdWheelConfig::RegistryHardwareNotifySubscribe(void* hAsyncEvent)
{
    static const char kMethod[] = "KXWinCmdWheelConfig::RegistryHardwareNotifySubscribe";
    if (hAsyncEvent == nullptr || hAsyncEvent == KXOs::INVALID_HANDLE_VALUE) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegistryHardwareNotifySubscribe hAsyncEvent invalid! %d\n", kMethod,
                   static_cast<int>(KXOs::ERROR_INVALID_HANDLE));
        return false;
    }
    // The first FALSE leaves subkeys out and the filter picks changes to values; the last TRUE
    // makes the call return at once and signal the event later.
    const KXOs::LONG status =
        KXOs::RegNotifyChangeKeyValue(m_hKeyNotify, KXOs::FALSE, KXOs::REG_NOTIFY_CHANGE_LAST_SET, hAsyncEvent, KXOs::TRUE);
    if (status != KXOs::ERROR_SUCCESS) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegistryHardwareNotifySubscribe RegNotifyChangeKeyValue failed! %d\n", kMethod,
                   static_cast<int>(status));
        return false;
    }
    return true;
}

// Without a key name the lookup failed; opening "" would watch the hive's root.
bool KXWinCmdWheelConfig::PrivateRegistryHKeyNotifyOpen()
{
    // The notification key is opened in the 32-bit registry view with notify rights alone, so this
    // handle does not serve for reading values.
    const KXOs::LONG status = m_RegistryHardwareKeyName[0] == L'\0'
                                  ? static_cast<KXOs::LONG>(KXOs::ERROR_FILE_NOT_FOUND)
                                  : KXOs::RegOpenKeyExW(KXOs::HKEY_LOCAL_MACHINE, m_RegistryHardwareKeyName, 0,
                                                        KXOs::KEY_NOTIFY | KXOs::KEY_WOW64_32KEY, &m_hKeyNotify);
    if (status != KXOs::ERROR_SUCCESS) {
        // Null tells PrivateRegistryHKeyNotifyClose that there is nothing to close.
        m_hKeyNotify = nullptr;
        DebugTrace(TRACE_ERROR, ">> [%s] PrivateRegistryNotifyEventCreate RegOpenKeyEx failed! %d\n",
                   "KXWinCmdWheelConfig::PrivateRegistryHKeyNotifyOpen", static_cast<int>(status));
        return false;
    }
    return true;
}

void KXWinCmdWheelConfig::PrivateRegistryHKeyNotifyClose()
{
    if (m_hKeyNotify == nullptr)
        return;
    const KXOs::LONG status = KXOs::RegCloseKey(m_hKeyNotify);
    // Cleared whatever RegCloseKey returned, so a second call does nothing.
    m_hKeyNotify = nullptr;
    if (status != KXOs::ERROR_SUCCESS)
        DebugTrace(TRACE_ERROR, ">> [%s] PrivateRegistryNotifyEventCreate RegCloseKey failed! %d\n",
                   "KXWinCmdWheelConfig::PrivateRegistryHKeyNotifyClose", static_cast<int>(status));
}

// Queues the request that IsButtonModuleConnected makes before reading the registry. A failure is
// traced, not returned, and the caller then goes by the value already in the registry. The caller
// checks m_pICmdUsbHid.
void KXWinCmdWheelConfig::PrivateButtonModuleRequestSend()
{
    _KX_HID_COMMAND Buffer;
    std::memset(&Buffer, 0, sizeof(Buffer));
    const uint8_t payload[] = {0xF8, 0x09, 0x01, 0x06, 0xFF, 0x01};
    std::memcpy(Buffer.u.Raw, payload, sizeof(payload));
    if (!m_pICmdUsbHid->HidSendCommand(&Buffer)) {
        const uint8_t* r = Buffer.u.Raw;
        DebugTrace(TRACE_FLOW, "Buffer.u.Raw = %02x %02x %02x %02x %02x %02x %02x\n", r[0], r[1], r[2], r[3], r[4], r[5],
                   r[6]);
    }
}

// Rim types here use the kit's numbers: RimTypeGet returns 12 and 6 for registry values 11 and 5.
// Other rims give false at once, with no request and no wait.
bool KXWinCmdWheelConfig::IsButtonModuleConnected(int32_t rimType)
{
    if (rimType != 12 && rimType != 6)
        return false;
    if (m_pICmdUsbHid != nullptr)
        PrivateButtonModuleRequestSend();
    // Gives the request time to take effect before DeviceModule is read; reading at once could
    // return the earlier state.
    SleepMilliseconds(2);
    uint32_t dwValue = 0;
    if (!PrivateRead(L"DeviceModule", &dwValue))
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet szDeviceModule failed!\n",
                   "KXWinCmdWheelConfig::IsButtonModuleConnected");
    return dwValue == kButtonModuleConnected;
}

// Writes the report directly instead of queuing it with HidSendCommand, so the buffer carries a
// leading 0x01 ahead of the F8 09 01 bytes. The write's result is ignored, and without the HID
// interface nothing happens.
void KXWinCmdWheelConfig::ConfigCommandSend()
{
    if (m_pICmdUsbHid == nullptr)
        return;
    uint8_t Buffer[KX_HID_COMMAND_SIZE];
    std::memset(Buffer, 0, sizeof(Buffer));
    const uint8_t report[] = {0x01, 0xF8, 0x09, 0x01, 0xFE, 0x03};
    std::memcpy(Buffer, report, sizeof(report));
    uint32_t cbWritten = 0;
    m_pICmdUsbHid->Write(Buffer, sizeof(Buffer), &cbWritten, nullptr);
}
