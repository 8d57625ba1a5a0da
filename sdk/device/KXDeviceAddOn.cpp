/*
 * Answers device queries for add-ons, which report far less about themselves than a wheel does.
 * The constructor takes the product id and fetches the HID channel that the base class has cached.
 * GetDeviceInfo then starts from the catalogue record and lets the device type decide what goes
 * into dwWheelType: a pedal type derived from the product id, or a shifter mode read from the
 * registry.
 */
#include "device/KXDeviceAddOn.h"

#include <cstring>

#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "core/KXRegistry.h"
#include "discovery/KXDeviceCatalogue.h"

namespace {

constexpr uint16_t kProductPedalGyt = 0x1839;
} // namespace

KXDeviceAddOn::KXDeviceAddOn(const KX_HID_DEVICE_DETAIL* pDetail) : KXDeviceBaseCommon(pDetail)
{
    // Without a detail record the product id is 0, the same value the base class falls back to.
    m_ProductId = pDetail != nullptr ? pDetail->ProductId : 0;
    if (QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pICmdUsbHid)) != KX_SUCCESS)
        DebugTrace(TRACE_ERROR, "KXDeviceAddOn::KXDeviceAddOn QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
}

bool KXDeviceAddOn::GetDeviceInfo(KX_DEVICE_INFO* pDeviceInfo)
{
    if (pDeviceInfo == nullptr) {
        DebugTrace(TRACE_ERROR, "KXDeviceAddOn::GetDeviceInfo Invalid Parameter\n");
        return false;
    }
    // Built in a local record, so the caller's record stays untouched until everything is filled
    // in. CatalogueInfoInit zeroes it, and the calls below rely on that: when one returns without
    // writing, its fields stay 0.
    KX_DEVICE_INFO DevInfoTemp;
    CatalogueInfoInit(m_ProductId, &DevInfoTemp);
    FirmwareVersionGet(DevInfoTemp.dwDeviceType, &DevInfoTemp.dwFirmwareVersion, &DevInfoTemp.dwFirmwareVersionMinor);
    if (DevInfoTemp.dwDeviceType == KX_DEVTYPE_PEDALS)
        DevInfoTemp.dwWheelType = static_cast<int32_t>(KXUtil::Device::GetPedalTypeByPID(m_ProductId));
    else if (DevInfoTemp.dwDeviceType == KX_DEVTYPE_SHIFTER)
        UsbShifterStateGet(&DevInfoTemp.dwWheelType);
    std::memcpy(pDeviceInfo, &DevInfoTemp, sizeof(DevInfoTemp));
    return true;
}

bool KXDeviceAddOn::SubscribeDeviceSettingsChanged(void*)
{
    return false;
}

bool KXDeviceAddOn::FirmwareVersionGet(int32_t, int32_t* pMajor, int32_t* pMinor)
{
    static const char kMethod[] = "KXDeviceAddOn::FirmwareVersionGet";
    DebugTrace(TRACE_FLOW, ">> [%s]\n", kMethod);
    // The channel is only tested for presence here; nothing is read from it.
    if (m_pICmdUsbHid == nullptr)
        return false;
    // Succeeds without writing the two outputs, so a caller must have preset them, as
    // GetDeviceInfo does with its zeroed record.
    if (m_ProductId == kProductPedalGyt)
        return true;
    // No device report carries an add-on's firmware version, so every add-on
    // reports 0.0.
    const int32_t iVersionMajor = 0;
    const int32_t iVersionMinor = 0;
    DebugTrace(TRACE_INFO, ">> [%s] iVersionMajor:%d iVersionMinor:%d\n", kMethod, iVersionMajor, iVersionMinor);
    *pMajor = iVersionMajor;
    *pMinor = iVersionMinor;
    DebugTrace(TRACE_FLOW, "<< [%s]\n", kMethod);
    return true;
}

// Turns the registry value into a mode: 0 gives 1, and any other value gives 2. When the value
// cannot be read *pMode keeps what it held, so GetDeviceInfo then reports 0, which is neither
// mode.
bool KXDeviceAddOn::UsbShifterStateGet(int32_t* pMode)
{
    static const char kMethod[] = "KXDeviceAddOn::UsbShifterStateGet";
    DebugTrace(TRACE_FLOW, ">> [%s]\n", kMethod);
    uint32_t value = 0;
    if (!KXUtil::Windows::RegistrySettingGet(L"SOFTWARE\\Korvane Vessa AG\\Zephra", L"GearshiftSQMode", &value, false)) {
        DebugTrace(TRACE_FLOW, "KXDeviceAddOn::UsbShifterStateGet RegistryKeyGet Failed!");
        return false;
    }
    *pMode = value != 0 ? 2 : 1;
    DebugTrace(TRACE_FLOW, "<< [%s]\n", kMethod);
    return true;
}
