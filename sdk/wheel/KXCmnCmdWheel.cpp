/*
 * Sends the wheel's everyday settings as short byte commands and answers questions about them from
 * the configuration interface. The constructor takes a reference on the device and queries it for
 * two interfaces: USB HID, which carries commands out, and wheel configuration, which supplies
 * stored values. Each setter builds a small payload and passes it through PrivateQueue, which pads
 * it to a full command and hands it to HidSendCommand. Destroy must come last: it sends the
 * closing commands while both interfaces are still in use, then deletes the object.
 */
#include "wheel/KXCmnCmdWheel.h"

#include <cstring>

#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"

namespace {
// SetWheelAngle raises anything smaller to this value, zero and negative angles included.
constexpr int32_t kMinimumWheelAngle = 90;
constexpr uint32_t kMpsFunctionOnDestroy = 1;
} // namespace

// Without a device the object still exists, but its interface pointers stay null and the setters
// return false. A failed query is just logged, so the methods test the pointer they need before
// using it.
KXCmnCmdWheel::KXCmnCmdWheel(KXDeviceBaseCommon* pDevice) : m_pDevice(pDevice)
{
    if (m_pDevice == nullptr)
        return;
    // The reference is taken before the queries because this object keeps the raw device pointer
    // for its whole life.
    m_pDevice->AddRef();
    if (m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pICmdUsbHid)) != KX_SUCCESS)
        DebugTrace(TRACE_ERROR, "KXCmnCmdWheel::KXCmnCmdWheel QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
    if (m_pDevice->QueryInterface(KX_INTERFACETYPE_WHEEL_CONFIG, reinterpret_cast<void**>(&m_pICmdWheelConfig)) !=
        KX_SUCCESS)
        DebugTrace(TRACE_ERROR, "KXCmnCmdWheel::KXCmnCmdWheel QueryInterface KX_INTERFACETYPE_WHEEL_CONFIG failed!\n");
}

KXCmnCmdWheel::~KXCmnCmdWheel()
{
    if (m_pDevice != nullptr)
        m_pDevice->InterfaceRelease(KX_INTERFACETYPE_WHEEL);
    DebugTrace(TRACE_FLOW, "KXCmnCmdWheel::~KXCmnCmdWheel exited.\n");
}

// Zeroes the whole command first, so the bytes after the payload go out as 0. The caller must have
// checked m_pICmdUsbHid and must keep cbPayload within u.Raw. The filled command stays in pBuffer
// for the caller to trace.
bool KXCmnCmdWheel::PrivateQueue(const uint8_t* pPayload, uint32_t cbPayload, _KX_HID_COMMAND* pBuffer)
{
    std::memset(pBuffer, 0, sizeof(*pBuffer));
    std::memcpy(pBuffer->u.Raw, pPayload, cbPayload);
    return m_pICmdUsbHid->HidSendCommand(pBuffer);
}

bool KXCmnCmdWheel::SetWheelAngle(int32_t angle)
{
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::SetWheelAngle >>\n");
    if (m_pICmdUsbHid == nullptr)
        return false;
    if (angle < kMinimumWheelAngle)
        angle = kMinimumWheelAngle;
    // The angle travels low byte first: 900 is 0x0384, so the payload ends in 84 03.
    const uint32_t wire = static_cast<uint32_t>(angle);
    const uint8_t payload[] = {0xF8, 0x81, static_cast<uint8_t>(wire & 0xFF), static_cast<uint8_t>((wire >> 8) & 0xFF)};
    _KX_HID_COMMAND Buffer;
    const bool bQueued = PrivateQueue(payload, sizeof(payload), &Buffer);
    if (!bQueued)
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::SetWheelAngle HidSendCommand failed!\n");
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::SetWheelAngle <<\n");
    return bQueued;
}

bool KXCmnCmdWheel::SetAutocenter(uint8_t bOn)
{
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::SetAutocenter >>\n");
    if (m_pICmdUsbHid == nullptr)
        return false;
    // Exactly 1 selects 0xF4; 0 and any other value, such as 2, select 0xF5.
    const uint8_t payload[] = {static_cast<uint8_t>(bOn == 1 ? 0xF4 : 0xF5)};
    m_bAutocenter = bOn;
    _KX_HID_COMMAND Buffer;
    const bool bQueued = PrivateQueue(payload, sizeof(payload), &Buffer);
    if (!bQueued) {
        const uint8_t* r = Buffer.u.Raw;
        DebugTrace(TRACE_FLOW, "Buffer.u.Raw = %02x %02x %02x %02x %02x %02x %02x\n", r[0], r[1], r[2], r[3], r[4], r[5],
                   r[6]);
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::SetWheelAngle SetAutocenter failed!\n");
    }
    // The configuration is told even when queuing failed; the return value reflects the queuing
    // alone.
    if (m_pICmdWheelConfig != nullptr)
        m_pICmdWheelConfig->SettingAutoCenterSet(bOn);
    DebugTrace(TRACE_FLOW, "KXDeviceWheel::SetAutocenter <<\n");
    return bQueued;
}

bool KXCmnCmdWheel::IsAutocenter()
{
    if (m_pICmdWheelConfig == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCmnCmdWheel::IsAutocenter NULL == m_pICmdWheelConfig!\n");
        return false;
    }
    // The configuration's answer replaces whatever SetAutocenter last stored in the member.
    m_bAutocenter = m_pICmdWheelConfig->SettingAutoCenterGet() ? 1 : 0;
    return m_bAutocenter != 0;
}

bool KXCmnCmdWheel::SetMpsFunction(uint32_t function)
{
    if (m_pICmdWheelConfig == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCmnCmdWheel::SetMpsFunction NULL == m_pICmdWheelConfig!\n");
        return false;
    }
    if (m_pICmdUsbHid == nullptr)
        return false;
    // The low byte of function follows the fixed four-byte prefix, so 1 ends the payload in 17 01.
    const uint8_t payload[] = {0xF8, 0x09, 0x01, 0x17, static_cast<uint8_t>(function & 0xFF)};
    _KX_HID_COMMAND Buffer;
    if (!PrivateQueue(payload, sizeof(payload), &Buffer)) {
        DebugTrace(TRACE_ERROR, "KXDeviceWheel::SetMpsFunction HidSendCommand failed!\n");
        return false;
    }
    return true;
}

uint32_t KXCmnCmdWheel::MpsFunctionGet()
{
    if (m_pICmdWheelConfig == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCmnCmdWheel::SetMpsFunction NULL == m_pICmdWheelConfig!\n");
        return 0;
    }
    return m_pICmdWheelConfig->SettingMpsFunctionGet();
}

// Puts back the rotation that the configuration recorded at its own construction, selects function
// 1, then frees the object. No pointer to it may be used afterwards.
void KXCmnCmdWheel::Destroy()
{
    DebugTrace(TRACE_FLOW, "KXCmnCmdWheel::Destroy\n");
    if (m_pICmdWheelConfig != nullptr) {
        const uint32_t initialRotation = m_pICmdWheelConfig->InitialWheelRotationGet();
        // Zero means no rotation was recorded; sending it would set the wheel to 90 because of the
        // lower limit.
        if (initialRotation != 0)
            SetWheelAngle(static_cast<int32_t>(initialRotation));
    }
    SetMpsFunction(kMpsFunctionOnDestroy);
    delete this;
}
