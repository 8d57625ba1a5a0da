/*
 * Reads a wheel's settings once at construction and answers device queries from them, together
 * with values asked afresh from the configuration object. The base constructor has already tried
 * to create the HID channel; InternalInterfaceQuery fetches it, sends a first report and then
 * obtains the configuration object. GetDeviceInfo combines the stored versions, wheel type and
 * system configuration with the current rim state. The small command methods build five-byte
 * payloads that all pass through PrivateSend, which logs failures and does not return them.
 */
#include "device/KXDeviceWheel.h"

#include <cstring>

#include "IKXCmdUsbHid.h"
#include "IKXCmdWheelConfig.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "discovery/KXDeviceCatalogue.h"

namespace {

constexpr uint16_t kProductValmont = 0x0197;
constexpr uint32_t kSystemConfigBit1 = 1u << 1;
constexpr uint32_t kSystemConfigBit5 = 1u << 5;
constexpr uint32_t kSystemConfigFlagBit = 1u << 7;

// Maps two bits of the system configuration to a type from 1 to 4. Only bit 5 set (0x20) gives 1,
// neither gives 2, only bit 1 (0x02) gives 3, and both (0x22) give 4. Other bits are ignored, so
// 0xA2 also gives 4.
int32_t SystemConfigTypeFrom(uint32_t systemConfig)
{
    const bool bBit1 = (systemConfig & kSystemConfigBit1) != 0;
    const bool bBit5 = (systemConfig & kSystemConfigBit5) != 0;
    if (bBit1)
        return bBit5 ? 4 : 3;
    return bBit5 ? 1 : 2;
}

// Rim type 10 counts as having the LED module by itself; types 5, 6 and 12 have it only while a
// button module is connected. For type 5 the answer can therefore change between two calls.
bool RimLedModuleFrom(int32_t rimType, bool bButtonModuleConnected)
{
    switch (rimType) {
    case 10:
        return true;
    case 5: case 6: case 12:
        return bButtonModuleConnected;
    default:
        return false;
    }
}

void LogRawPayload(const _KX_HID_COMMAND& command)
{
    const uint8_t* r = command.u.Raw;
    DebugTrace(TRACE_FLOW, "Buffer.u.Raw = %02x %02x %02x %02x %02x %02x %02x\n", r[0], r[1], r[2], r[3], r[4], r[5],
               r[6]);
}

} // namespace

KXDeviceWheel::KXDeviceWheel(const KX_HID_DEVICE_DETAIL* pDetail) : KXDeviceBaseCommon(pDetail)
{
    const uint16_t productId = pDetail != nullptr ? pDetail->ProductId : 0;
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::KXDeviceWheel ProductId: 0x%04x Constructor >>\n", productId);
    m_ProductId = productId;
    // Has to run before the block below, which reads everything through the configuration object.
    // If that object is missing, the stored values keep their initial state and GetDeviceInfo
    // fails.
    InternalInterfaceQuery();
    if (m_pICmdWheelConfig != nullptr) {
        uint32_t wheelType = 0;
        uint32_t firmwareVersion = 0;
        // A failure is only logged, and construction goes on with what the variables hold, which
        // is 0 for wheel type and firmware version unless the call wrote them.
        if (!m_pICmdWheelConfig->SettingsGet(&wheelType, &firmwareVersion, &m_SystemConfig))
            DebugTrace(TRACE_FLOW, "[%s] SettingsGet! %d\n", "KXDeviceWheel::KXDeviceWheel", m_ProductId);
        m_WheelType = static_cast<int32_t>(wheelType);
        uint32_t firmwareVersionMotor = 0;
        uint32_t firmwareVersionRim = 0;
        // Receives firmwareVersion a second time, so the value stored below is the one left after
        // this call and not the one from SettingsGet.
        m_pICmdWheelConfig->SettingFirmwareVersionsGet(&firmwareVersion, &firmwareVersionMotor, &firmwareVersionRim);
        m_FirmwareVersion = static_cast<int32_t>(firmwareVersion);
        m_FirmwareVersionMotor = static_cast<int32_t>(firmwareVersionMotor);
        m_FirmwareVersionRim = static_cast<int32_t>(firmwareVersionRim);
        m_RimType = m_pICmdWheelConfig->RimTypeGet(m_WheelType);
    }
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::KXDeviceWheel Constructor <<\n");
}

KXDeviceWheel::~KXDeviceWheel()
{
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::~KXDeviceWheel\n");
}

// The order matters: UsbReportTrigger sends through the channel and drops its report when there is
// none. Either query may fail, leaving its pointer null, which the other methods test for.
void KXDeviceWheel::InternalInterfaceQuery()
{
    if (QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pICmdUsbHid)) != KX_SUCCESS)
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::InternalInterfaceQuery QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
    UsbReportTrigger();
    if (QueryInterface(KX_INTERFACETYPE_WHEEL_CONFIG, reinterpret_cast<void**>(&m_pICmdWheelConfig)) != KX_SUCCESS)
        DebugTrace(TRACE_ERROR,
                   "KXDeviceWheel::InternalInterfaceQuery QueryInterface KX_INTERFACETYPE_WHEEL_CONFIG failed!\n");
}

bool KXDeviceWheel::GetDeviceInfo(KX_DEVICE_INFO* pDeviceInfo)
{
    if (pDeviceInfo == nullptr) {
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::GetDeviceInfo Invalid Parameter\n");
        return false;
    }
    if (m_pICmdWheelConfig == nullptr) {
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::GetDeviceInfo NULL == m_pICmdWheelConfig\n");
        return false;
    }
    // Filled locally and copied at the end, so both early returns above leave the caller's record
    // untouched.
    KX_DEVICE_INFO DevInfoTemp;
    CatalogueInfoInit(m_ProductId, &DevInfoTemp);
    DevInfoTemp.dwFirmwareVersion = m_FirmwareVersion;
    DevInfoTemp.dwFirmwareVersionRim = m_FirmwareVersionRim;
    DevInfoTemp.dwFirmwareVersionMotor = m_FirmwareVersionMotor;
    DevInfoTemp.dwWheelType = m_WheelType;

    // Asked anew on each call, so a changed rim shows up here, while the wheel type and the
    // versions stay as read at construction.
    DevInfoTemp.dwRimType = m_pICmdWheelConfig->RimTypeGet(m_WheelType);
    DevInfoTemp.dwSystemConfigType = SystemConfigTypeFrom(m_SystemConfig);
    DevInfoTemp.dwReserved = m_pICmdWheelConfig->ReservedValueGet();
    DevInfoTemp.bReserved = m_pICmdWheelConfig->ReservedFlagGet() ? 1 : 0;
    DevInfoTemp.bSystemConfigFlag = (m_SystemConfig & kSystemConfigFlagBit) != 0 ? 1 : 0;
    // Depends on the rim type just read, and the LED module flag depends on both, so these steps
    // cannot be swapped. QueryInterface uses that flag to choose the rim's LED object.
    const bool bButtonModule = m_pICmdWheelConfig->IsButtonModuleConnected(DevInfoTemp.dwRimType);
    DevInfoTemp.bButtonModuleConnected = bButtonModule ? 1 : 0;
    DevInfoTemp.bRimLedModule = RimLedModuleFrom(DevInfoTemp.dwRimType, bButtonModule) ? 1 : 0;

    // Sent on each successful call, including those QueryInterface makes before creating an
    // object. The record was filled before this, so anything the command changes shows only in a
    // later call.
    m_pICmdWheelConfig->ConfigCommandSend();
    std::memcpy(pDeviceInfo, &DevInfoTemp, sizeof(DevInfoTemp));
    return true;
}

bool KXDeviceWheel::SubscribeDeviceSettingsChanged(void* hEvent)
{
    if (m_pICmdWheelConfig == nullptr) {
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::SubscribeDeviceSettingsChanged NULL == m_pICmdWheelConfig\n");
        return false;
    }
    if (!m_pICmdWheelConfig->RegistryHardwareNotifySubscribe(hEvent)) {
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::SubscribeDeviceSettingsChanged RegistryHardwareNotifySubscribe failed!\n");
        return false;
    }
    return true;
}

// Queues one primary-collection report. A wheel without a channel cannot
// reach the device: the report is dropped with a message.
void KXDeviceWheel::PrivateSend(const uint8_t* pPayload, uint32_t cbPayload, const char* failureMessage)
{
    _KX_HID_COMMAND Buffer;
    std::memset(&Buffer, 0, sizeof(Buffer));
    std::memcpy(Buffer.u.Raw, pPayload, cbPayload);
    if (m_pICmdUsbHid == nullptr) {
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::PrivateSend failed! NULL == m_pICmdUsbHid\n");
        return;
    }
    if (!m_pICmdUsbHid->HidSendCommand(&Buffer)) {
        LogRawPayload(Buffer);
        DebugTrace(TRACE_ERROR, "%s", failureMessage);
    }
}

void KXDeviceWheel::UsbReportTrigger()
{
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::UsbReportTrigger >>\n");
    const uint8_t payload[] = {0xF8, 0x09, 0x01, 0x06, 0x00};
    PrivateSend(payload, sizeof(payload), "KXDeviceWheel::UsbReportTrigger HidSendCommand failed!\n");
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::UsbReportTrigger <<\n");
}

// Acts only for one product id, which the caller passes in; the object's own id is not consulted.
// The last byte is inverted: bEnable 1 sends 0x00, and any other value, 2 included, sends 0x02.
// With 1 the payload equals that of UsbReportTrigger.
void KXDeviceWheel::EnableButtonIllumination(uint8_t bEnable, uint16_t productId)
{
    if (productId != kProductValmont)
        return;
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::EnableButtonIllumination >>\n");
    const uint8_t payload[] = {0xF8, 0x09, 0x01, 0x06, static_cast<uint8_t>(bEnable == 1 ? 0x00 : 0x02)};
    PrivateSend(payload, sizeof(payload), "KXDeviceWheel::EnableButtonIllumination SetAutocenter failed!\n");
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::EnableButtonIllumination <<\n");
}

void KXDeviceWheel::HostHelloMessageSend(uint16_t value)
{
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::HostHelloMessageSend >>\n");
    // Only the low byte of the value fits into the report: 0x1234 is sent as 0x34.
    const uint8_t payload[] = {0xF8, 0x09, 0x01, 0xA0, static_cast<uint8_t>(value & 0xFF)};
    PrivateSend(payload, sizeof(payload), "KXDeviceWheel::HostHelloMessageSend HidSendCommand failed!\n");
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::HostHelloMessageSend <<\n");
}
