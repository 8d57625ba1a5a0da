// The application's side of a kxrig run: the devices it found, the
// interfaces it holds (each queried on first use) and what the items do with
// them beyond the test client's routines.
#pragma once

#include <cstdint>
#include <string>

#include "KXRigItems.h"
#include "KXRigViewer.h"
#include "KXSdk.h"

namespace KXRig {

// Waits until the devices have received nothing for a while.
void Settle();

class Session {
public:
    // bFast: no real waits; effects advance the simulated clock instead.
    Session(bool bFast, Viewer& viewer) : m_bFast(bFast), m_viewer(viewer) {}

    // Enumerates the devices and shows them; keeps the first wheel base and
    // the first pedal set and releases the others.
    void DevicesList();
    bool HasWheel() const { return m_pWheel != nullptr; }
    // Runs the item and waits until the rig has settled.
    void ItemRun(const Item& item);
    // Ends every object, then the devices.
    void Close();

    IKXDevice* Wheel() const { return m_pWheel; }
    const KX_DEVICE_INFO& WheelInfo() const { return m_wheelInfo; }
    IKXCmdLedRevs* RimRevs() { return Lazy(&m_pRimRevs, m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM); }
    IKXCmdLedRevs* BaseRevs() { return Lazy(&m_pBaseRevs, m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_BASE); }
    IKXCmdLedFlag* Flags() { return Lazy(&m_pFlags, m_pWheel, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM); }
    IKXCmdLedSevenSegmentDisplayThreeDigits* SevenSegment()
    {
        return Lazy(&m_pSevenSegment, m_pWheel, KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY);
    }
    IKXCmdOLEDDisplay* Oled() { return Lazy(&m_pOled, m_pWheel, KX_INTERFACETYPE_OLED_DISPLAY); }
    IKXCmdLedRingOfLight* Ring() { return Lazy(&m_pRing, m_pWheel, KX_INTERFACETYPE_LED_RING_OF_LIGHT); }
    IKXCmdRumbleMotors* RumbleWheel()
    {
        return Lazy(&m_pRumbleWheel, m_pWheel, KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL);
    }
    // The pedal set's own motors, else the pedal port of the wheel base.
    IKXCmdRumbleMotors* RumblePedals()
    {
        return Lazy(&m_pRumblePedals, m_pPedals != nullptr ? m_pPedals : m_pWheel, KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS);
    }

    // Downloads and starts the effect on the wheel, lets it play for its
    // duration, then destroys it.
    void EffectPlay(uint32_t effectId, void* pParams, uint32_t size, KX_FFB_ENVELOPE* pEnvelope, uint32_t durationMs);
    void WheelCommands();
    void Transducer();
    void Hud();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    template <typename T>
    static T* Query(IKXDevice* pDevice, uint32_t interfaceType)
    {
        void* pInterface = nullptr;
        if (pDevice == nullptr || pDevice->QueryInterface(interfaceType, &pInterface) != KX_SUCCESS)
            return nullptr;
        return static_cast<T*>(pInterface);
    }

    template <typename T>
    static T* Lazy(T** ppMember, IKXDevice* pDevice, uint32_t interfaceType)
    {
        if (*ppMember == nullptr)
            *ppMember = Query<T>(pDevice, interfaceType);
        return *ppMember;
    }

    template <typename T>
    static void ControlRelease(T* pControl)
    {
        if (pControl != nullptr)
            pControl->Release();
    }

    void EffectWait(uint32_t milliseconds);
    static bool HudPageWait(int count, unsigned timeoutMs);
    std::wstring WheelPath() const;

    const bool m_bFast;
    Viewer& m_viewer;
    IKXDevice* m_pWheel = nullptr;
    IKXDevice* m_pPedals = nullptr;
    KX_DEVICE_INFO m_wheelInfo = {};
    IKXCmdLedRevs* m_pRimRevs = nullptr;
    IKXCmdLedRevs* m_pBaseRevs = nullptr;
    IKXCmdLedFlag* m_pFlags = nullptr;
    IKXCmdLedSevenSegmentDisplayThreeDigits* m_pSevenSegment = nullptr;
    IKXCmdOLEDDisplay* m_pOled = nullptr;
    IKXCmdLedRingOfLight* m_pRing = nullptr;
    IKXCmdRumbleMotors* m_pRumbleWheel = nullptr;
    IKXCmdRumbleMotors* m_pRumblePedals = nullptr;
    IKXCmdForceFeedback* m_pForceFeedback = nullptr;
    IKXCmdForceFeedbackTransducer* m_pTransducer = nullptr;
    IKXCmdWheelTelemetry* m_pHud = nullptr;
};

} // namespace KXRig
