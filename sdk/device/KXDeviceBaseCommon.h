// What every device kind shares: the interface query that creates and caches
// command objects, the reference count, the HID channel, the configuration
// store, the input thread and the force-feedback gain.
#pragma once

#include <cstdint>

#include "IKXDevice.h"
#include "KXDeviceTypes.h"
#include "core/KXCriticalSection.h"
#include "transport/KXInputTargets.h"
#include "transport/KXThreadInputHandler.h"

// Forward declarations are enough here because the class holds only pointers to these types, so
// users of this header do not depend on the command headers.
class IKXCmdForceFeedback;
class IKXCmdForceFeedbackTransducer;
class IKXCmdRumbleMotors;
class IKXCmdLedSevenSegmentDisplayThreeDigits;
class IKXCmdOLEDDisplay;
class IKXCmdLedRevs;
class IKXCmdLedFlag;
class IKXCmdLedRingOfLight;
class IKXCmdWheel;
class IKXCmdWheelTuningMenu;
class IKXCmdWheelTelemetry;
class IKXCmdUsbHid;
class IKXCmdWheelConfig;

// Must live on the heap, as the last Release deletes it. The thread-owner base is private, so only
// this class can pass itself to the input thread as the one to tear down.
class KXDeviceBaseCommon : public IKXDevice, private IKXInputThreadOwner {
public:
    explicit KXDeviceBaseCommon(const KX_HID_DEVICE_DETAIL* pDetail);

    int32_t QueryInterface(uint32_t interfaceType, void** ppInterface) override;
    bool GetDeviceCaps(uint32_t* pDevCaps) override;
    // Gives back the creator's reference. The device lives on while command objects still hold
    // theirs.
    void Release() override;
    virtual ~KXDeviceBaseCommon();

    // Used by command objects: one reference per object, given back through
    // InterfaceRelease with the object's interface type.
    void AddRef();
    // May delete the device, so an object calls this as its last use of it.
    void InterfaceRelease(uint32_t interfaceType);
    void ForceFeedbackGainSet(uint32_t gain);
    uint32_t ForceFeedbackGainGet();
    // Read without the lock, since the id is set in the constructor and not changed afterwards.
    uint16_t ProductIdGet() const { return m_ProductId; }
    // The current reference count (for diagnostics and tests).
    int32_t RefCountGet();

protected:
    // Zeroes the record and fills what the catalogue knows: name, type, product id.
    static void CatalogueInfoInit(uint16_t productId, KX_DEVICE_INFO* pInfo);

private:
    int32_t PrivateQueryRule(uint32_t interfaceType, const KX_DEVICE_INFO& info, void** ppInterface);
    int32_t PrivateCreationFailed(const char* message);
    int32_t PrivateQuerySubInterface(void** ppInterface);
    int32_t PrivateQueryWheelRumble(const KX_DEVICE_INFO& info, void** ppInterface);
    int32_t PrivateQueryOled(void** ppInterface);
    int32_t PrivateQueryRimRevs(const KX_DEVICE_INFO& info, void** ppInterface);
    int32_t PrivateQueryFlags(const KX_DEVICE_INFO& info, void** ppInterface);
    int32_t PrivateQueryBaseRevs(const KX_DEVICE_INFO& info, void** ppInterface);
    int32_t PrivateQueryWheelConfig(void** ppInterface);
    int32_t PrivateQueryInputThreadObject(uint32_t interfaceType, const KX_DEVICE_INFO& info, void** ppInterface);
    // Defined in the source file, so it can be instantiated only there.
    template <typename T, typename Create, typename TargetSet>
    int32_t PrivateCreateWithInputThread(T*& pMember, Create create, TargetSet targetSet,
                                         const char* createFailedMessage, const char* startFailedMessage,
                                         void** ppInterface);
    void PrivateFinalRelease();
    void PrivateTeardown();
    void InputThreadTeardown() override;
    int32_t PrivateQueryPlain(uint32_t interfaceType, void** ppInterface);

    // Cache slots of the query, one per command object. Null means not created yet or already
    // released, and the next query then creates the object.
    IKXCmdForceFeedback* m_pIForceFeedback = nullptr;
    IKXCmdLedRingOfLight* m_pICmdRingOfLight = nullptr;
    IKXCmdLedRevs* m_pICmdLedRevsWheelRim = nullptr;
    IKXCmdLedRevs* m_pICmdLedRevsWheelBase = nullptr;
    IKXCmdLedFlag* m_pICmdLedFlagWheelRim = nullptr;
    IKXCmdLedSevenSegmentDisplayThreeDigits* m_pICmdSevenSegments = nullptr;
    // Separate from m_pICmdSevenSegments: this one is created with the translator flag and serves
    // the OLED display.
    IKXCmdLedSevenSegmentDisplayThreeDigits* m_pICmdSegmentOledTranslator = nullptr;
    IKXCmdOLEDDisplay* m_pICmdOLEDDisplay = nullptr;
    IKXCmdRumbleMotors* m_pICmdRumbleMotorsWheel = nullptr;
    IKXCmdRumbleMotors* m_pICmdRumbleMotorsGyt = nullptr;
    IKXCmdForceFeedbackTransducer* m_pICmdFFBTransducer = nullptr;
    IKXCmdWheel* m_pICmdWheel = nullptr;
    IKXCmdWheelTuningMenu* m_pICmdWheelTuningMenu = nullptr;
    IKXCmdWheelTelemetry* m_pICmdWheelTelemetry = nullptr;
    // Not emptied by InterfaceRelease; it stays until the teardown destroys it.
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    IKXCmdWheelConfig* m_pICmdWheelConfig = nullptr;
    // Starts at 1 for the creator. The value is in place before the constructor body runs, so
    // references taken while the channel is being created count correctly.
    int32_t m_CountRef = 1;
    uint32_t m_dwForceFeedbackGain = 0;
    // Guards the reference count and the gain. It is not held while objects are created or
    // destroyed.
    KXCriticalSection m_cs;
    // Looked up once from the product id in the constructor and tested against the capability
    // column of the query table.
    uint32_t m_DevCaps = 0;
    wchar_t m_HidSymbolicLink[KX_HID_SYMBOLIC_LINK_CHARS];
    uint16_t m_ProductId = 0;
    // Declared last and therefore destroyed first, while the other members still exist. Its thread
    // must have ended, or be past its last access, by then.
    KXThreadInputHandler m_ThreadInputHandler;
};
