/*
 * Creates, caches and hands out a device's command objects and decides when the device itself
 * ends. A query first passes kQueryRows, which checks type and capability, and then
 * PrivateQueryRule, which picks the rule that creates the object or returns the cached one. The
 * tuning menu and the HUD also need the input thread, which is started on demand. Command objects
 * give their device reference back through InterfaceRelease, which also empties their cache slot.
 * When the count reaches zero the input thread is stopped, the configuration object and the
 * channel are destroyed, and the device deletes itself.
 */
#include "device/KXDeviceBaseCommon.h"

#include <cstring>

#include "IKXCmdUsbHid.h"
#include "IKXCmdWheelConfig.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "device/KXCommandFactory.h"
#include "discovery/KXDeviceCatalogue.h"
#include "transport/KXWinCmdUsbHid.h"

namespace {

// Rim types whose rims carry no wheel rumble motors.
bool RimHasNoRumble(int32_t rimType)
{
    switch (rimType) {
    case 5: case 6: case 7: case 8: case 9: case 11:
        return true;
    default:
        return false;
    }
}

// Handing out adds no reference, so repeated queries for one type return the same object until
// InterfaceRelease empties its slot.
template <typename T>
int32_t HandOut(T* pMember, void** ppInterface)
{
    *ppInterface = pMember;
    return KX_SUCCESS;
}

// The creation rule every row shares: create the member when it is empty,
// then hand it out; an object that could not be created leaves the member
// empty (a later query tries again) and is reported with the member's message.
template <typename T, typename Create>
int32_t CreateOnceAndHandOut(T*& pMember, Create create, const char* failedMessage, void** ppInterface)
{
    // The create functor runs only for an empty slot. Whatever it captures, such as the wheel or
    // rim type, therefore shapes the object once and has no effect on later queries.
    if (pMember == nullptr)
        pMember = create();
    if (pMember == nullptr) {
        DebugTrace(TRACE_ERROR, "%s", failedMessage);
        return KX_ERROR_NO_MEMORY;
    }
    return HandOut(pMember, ppInterface);
}

// One supported interface type and what must hold before its rule runs. A new row also needs a
// case in PrivateQueryRule or PrivateQueryPlain.
struct QueryRow {
    uint32_t interfaceType;
    uint32_t capability; // 0: no capability bit needed
    // True for rules that read the wheel type, the rim type or the LED module flag. The other
    // rules get a zeroed record, which spares them the GetDeviceInfo call; on a wheel that call
    // also sends a configuration command.
    bool bInfoFirst;
};

// Tested in this order; the first row whose type matches and whose capability
// bit is set decides.
const QueryRow kQueryRows[] = {
    {KX_INTERFACETYPE_FORCE_FEEDBACK, KX_DEVCAPS_FORCE_FEEDBACK, false},
    {KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER, KX_DEVCAPS_TRANSDUCER, false},
    {KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL, KX_DEVCAPS_RUMBLE_MOTORS, true},
    {KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS, KX_DEVCAPS_RUMBLE_MOTORS, false},
    {KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY, KX_DEVCAPS_SEVEN_SEGMENT, false},
    {KX_INTERFACETYPE_OLED_DISPLAY, 0, false},
    {KX_INTERFACETYPE_LED_REVS_WHEEL_RIM, KX_DEVCAPS_LED_REVS, true},
    {KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM, KX_DEVCAPS_LED_FLAG, true},
    {KX_INTERFACETYPE_LED_REVS_WHEEL_BASE, KX_DEVCAPS_LED_REVS, true},
    {KX_INTERFACETYPE_LED_RING_OF_LIGHT, KX_DEVCAPS_RING_OF_LIGHT, false},
    {KX_INTERFACETYPE_WHEEL, 0, false},
    {KX_INTERFACETYPE_USB_HID, 0, false},
    {KX_INTERFACETYPE_WHEEL_CONFIG, 0, false},
    {KX_INTERFACETYPE_USB_HID_SUBINTERFACE, 0, false},
    {KX_INTERFACETYPE_WHEEL_TUNING_MENU, 0, true},
    {KX_INTERFACETYPE_WHEEL_HUD, 0, false},
};

} // namespace

// Sets up everything the channel needs before asking for it: creating the channel reads the
// symbolic link and the product id. A failed channel is only logged, so a device can exist without
// one and later code has to test the pointer.
KXDeviceBaseCommon::KXDeviceBaseCommon(const KX_HID_DEVICE_DETAIL* pDetail)
{
    // Comes first because AddRef, Release and the gain functions take this lock, and the channel
    // created below is given this device.
    m_cs.Initialize();
    std::memset(m_HidSymbolicLink, 0, sizeof(m_HidSymbolicLink));
    m_ProductId = 0;
    if (pDetail != nullptr) {
        std::memcpy(m_HidSymbolicLink, pDetail->HidSymbolicLink, sizeof(m_HidSymbolicLink));
        // Forces a terminator, so the link is a valid string even when the source array was filled
        // to its last character.
        m_HidSymbolicLink[KX_HID_SYMBOLIC_LINK_CHARS - 1] = L'\0';
        m_ProductId = pDetail->ProductId;
    }
    KXUtil::Device::GetDeviceCapsByPID(m_ProductId, &m_DevCaps);
    // The slot passed in is the cache member itself. It is still null, as QueryInterface demands,
    // and the hand-out merely writes the same pointer into it again. The row for this type does
    // not ask for GetDeviceInfo, which matters because the derived class is not constructed yet
    // and its override cannot be reached from here.
    if (QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pICmdUsbHid)) != KX_SUCCESS)
        DebugTrace(TRACE_ERROR, "KXDeviceBaseCommon::KXDeviceBaseCommon QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
}

// Runs from the delete in PrivateTeardown. The lock is deleted before the members are destroyed,
// so no member's destructor may call back into AddRef, Release or the gain functions.
KXDeviceBaseCommon::~KXDeviceBaseCommon()
{
    m_cs.Delete();
}

// Looks up the row, fills the device record if the row wants it, and leaves creation to the
// matching rule. Failures come back as status codes, and *ppInterface is then still null unless
// the rule wrote it.
int32_t KXDeviceBaseCommon::QueryInterface(uint32_t interfaceType, void** ppInterface)
{
    DebugTrace(TRACE_FLOW, "KXDeviceBaseCommon::QueryInterface >>\n");
    // The caller must pass a pointer that is already null. A pointer that still holds an earlier
    // interface, or was never initialised, is refused rather than overwritten.
    if (ppInterface == nullptr || *ppInterface != nullptr) {
        DebugTrace(TRACE_ERROR, "KXDeviceBaseCommon::QueryInterface invalid paramter\n");
        return KX_ERROR_INVALID_PARAMETER;
    }
    KX_DEVICE_INFO DeviceInfo;
    std::memset(&DeviceInfo, 0, sizeof(DeviceInfo));
    const QueryRow* pRow = nullptr;
    for (const QueryRow& row : kQueryRows) {
        // A row whose capability bit is missing is skipped like one of another type. As no type
        // has a second row, a device without KX_DEVCAPS_LED_FLAG that is asked for the flag LEDs
        // runs through the whole table and ends in KX_ERROR_NOT_SUPPORTED.
        if (row.interfaceType == interfaceType && (row.capability == 0 || (m_DevCaps & row.capability) != 0)) {
            pRow = &row;
            break;
        }
    }
    if (pRow == nullptr) {
        DebugTrace(TRACE_ERROR, "KXDeviceBaseCommon::QueryInterface failed! Interface not supported\n");
        return KX_ERROR_NOT_SUPPORTED;
    }
    // The result is not checked. When GetDeviceInfo fails before filling the record, the rule
    // works with the zeros set above, that is wheel type 0, rim type 0 and no LED module.
    if (pRow->bInfoFirst)
        GetDeviceInfo(&DeviceInfo);
    const int32_t result = PrivateQueryRule(interfaceType, DeviceInfo, ppInterface);
    DebugTrace(TRACE_FLOW, "KXDeviceBaseCommon::QueryInterface <<\n");
    return result;
}

// Sends types with conditions of their own to their rule and the rest to PrivateQueryPlain. The
// type has already passed kQueryRows; a row added there without a case in either switch would end
// in the default of PrivateQueryPlain and hand out the HID channel under the wrong type.
int32_t KXDeviceBaseCommon::PrivateQueryRule(uint32_t interfaceType, const KX_DEVICE_INFO& info, void** ppInterface)
{
    switch (interfaceType) {
    case KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL:
        return PrivateQueryWheelRumble(info, ppInterface);
    case KX_INTERFACETYPE_OLED_DISPLAY:
        return PrivateQueryOled(ppInterface);
    case KX_INTERFACETYPE_LED_REVS_WHEEL_RIM:
        return PrivateQueryRimRevs(info, ppInterface);
    case KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM:
        return PrivateQueryFlags(info, ppInterface);
    case KX_INTERFACETYPE_LED_REVS_WHEEL_BASE:
        return PrivateQueryBaseRevs(info, ppInterface);
    case KX_INTERFACETYPE_WHEEL_CONFIG:
        return PrivateQueryWheelConfig(ppInterface);
    case KX_INTERFACETYPE_USB_HID_SUBINTERFACE:
        return PrivateQuerySubInterface(ppInterface);
    case KX_INTERFACETYPE_WHEEL_TUNING_MENU:
    case KX_INTERFACETYPE_WHEEL_HUD:
        return PrivateQueryInputThreadObject(interfaceType, info, ppInterface);
    default:
        return PrivateQueryPlain(interfaceType, ppInterface);
    }
}

// The message is passed as an argument and not as the format, so a percent sign in it would be
// printed as it stands.
int32_t KXDeviceBaseCommon::PrivateCreationFailed(const char* message)
{
    DebugTrace(TRACE_ERROR, "%s", message);
    return KX_ERROR_NO_MEMORY;
}

// Covers the types whose creation depends on nothing but the device itself. Each case names its
// cache slot, its factory function and the message for a failed creation.
int32_t KXDeviceBaseCommon::PrivateQueryPlain(uint32_t interfaceType, void** ppInterface)
{
    switch (interfaceType) {
    case KX_INTERFACETYPE_FORCE_FEEDBACK:
        return CreateOnceAndHandOut(
            m_pIForceFeedback, [&] { return KXCommandFactory::CreateForceFeedback(this); },
            "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pIForceFeedback\n", ppInterface);
    case KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER:
        return CreateOnceAndHandOut(
            m_pICmdFFBTransducer, [&] { return KXCommandFactory::CreateForceFeedbackTransducer(this); },
            "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdFFBTransducer\n", ppInterface);
    case KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS:
        return CreateOnceAndHandOut(
            m_pICmdRumbleMotorsGyt, [&] { return KXCommandFactory::CreateRumbleMotorsPedals(this); },
            "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdRumbleMotorsGyt\n", ppInterface);
    case KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY:
        return CreateOnceAndHandOut(
            m_pICmdSevenSegments, [&] { return KXCommandFactory::CreateSevenSegmentDisplay(this, false); },
            "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdSevenSegments\n", ppInterface);
    case KX_INTERFACETYPE_LED_RING_OF_LIGHT:
        return CreateOnceAndHandOut(
            m_pICmdRingOfLight, [&] { return KXCommandFactory::CreateRingOfLight(this); },
            "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdRingOfLight\n", ppInterface);
    case KX_INTERFACETYPE_WHEEL:
        return CreateOnceAndHandOut(
            m_pICmdWheel, [&] { return KXCommandFactory::CreateWheelCommands(this); },
            "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheel\n", ppInterface);
    default: // KX_INTERFACETYPE_USB_HID
        return CreateOnceAndHandOut(
            m_pICmdUsbHid,
            [&] {
                // Derived from the product id, so the constructor has to set m_ProductId before
                // its first query.
                const uint8_t bMultiTopLevel = KXUtil::Device::IsMultiTopLvlByPID(m_ProductId) ? 1 : 0;
                // The nothrow form returns null when memory runs out, which CreateOnceAndHandOut
                // turns into KX_ERROR_NO_MEMORY; a plain new would throw out of the query instead.
                return new (std::nothrow) KXWinCmdUsbHid(this, m_HidSymbolicLink, bMultiTopLevel, m_ProductId);
            },
            "KXDeviceBaseCommon::QueryInterface 1 failed! NULL == m_pICmdUsbHid\n", ppInterface);
    }
}

int32_t KXDeviceBaseCommon::PrivateQueryWheelRumble(const KX_DEVICE_INFO& info, void** ppInterface)
{
    // Tested on each query, before the cache is looked at. If the object was created with rim type
    // 10 and the record now says 7, the query is refused although the object still exists.
    if (RimHasNoRumble(info.dwRimType))
        return KX_ERROR_NOT_SUPPORTED;
    return CreateOnceAndHandOut(
        m_pICmdRumbleMotorsWheel, [&] { return KXCommandFactory::CreateRumbleMotorsWheel(this); },
        "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdRumbleMotorsWheel\n", ppInterface);
}

// Needs two objects: a seven-segment object made with the translator flag set, and the display,
// which receives it. If only the display fails, the translator stays cached and the next query
// reuses it.
int32_t KXDeviceBaseCommon::PrivateQueryOled(void** ppInterface)
{
    // Takes the translator's hand-out, so the caller's pointer is written only once the display
    // itself exists.
    void* pTranslator = nullptr;
    const int32_t result = CreateOnceAndHandOut(
        m_pICmdSegmentOledTranslator, [&] { return KXCommandFactory::CreateSevenSegmentDisplay(this, true); },
        "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdSegmentOledTranslator\n", &pTranslator);
    if (result != KX_SUCCESS)
        return result;
    return CreateOnceAndHandOut(
        m_pICmdOLEDDisplay, [&] { return KXCommandFactory::CreateOledDisplay(this, m_pICmdSegmentOledTranslator); },
        "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdOLEDDisplay\n", ppInterface);
}

// Chooses among three implementations. With an LED module, wheel type 12 gets the RGB version and
// wheel type 11 the one starting at bit 0; without a module the wheel type does not matter for the
// choice. The choice is made at creation, so a rim changed later gets a matching object only after
// the cached one has been released.
int32_t KXDeviceBaseCommon::PrivateQueryRimRevs(const KX_DEVICE_INFO& info, void** ppInterface)
{
    auto create = [&]() -> IKXCmdLedRevs* {
        if (info.dwWheelType >= 12 && info.bRimLedModule)
            return KXCommandFactory::CreateLedRevsWheelRimRGB(this, info.dwWheelType, info.dwRimType);
        if (info.bRimLedModule)
            return KXCommandFactory::CreateLedRevNoMultiTopLvl(this, 0);
        return KXCommandFactory::CreateLedRevsWheelRim(this, info.dwWheelType, info.dwRimType);
    };
    return CreateOnceAndHandOut(m_pICmdLedRevsWheelRim, create,
                                "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedRevsWheelRim\n",
                                ppInterface);
}

// Wheel type 12 and above gets the general flag object, 11 and below the one whose LEDs start at
// bit 17. This is the same boundary that PrivateQueryRimRevs uses for the RGB version.
int32_t KXDeviceBaseCommon::PrivateQueryFlags(const KX_DEVICE_INFO& info, void** ppInterface)
{
    auto create = [&]() -> IKXCmdLedFlag* {
        if (info.dwWheelType > 11)
            return KXCommandFactory::CreateLedFlag(this);
        return KXCommandFactory::CreateLedFlagNoMultiTopLvl(this, 17);
    };
    return CreateOnceAndHandOut(m_pICmdLedFlagWheelRim, create,
                                "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedFlagWheelRim\n",
                                ppInterface);
}

int32_t KXDeviceBaseCommon::PrivateQueryBaseRevs(const KX_DEVICE_INFO& info, void** ppInterface)
{
    // The LED count is asked only while the slot is empty; an object that already exists is handed
    // out without the test.
    if (m_pICmdLedRevsWheelBase == nullptr && KXUtil::Device::GetWheelBaseRevLedCount(info.dwWheelType) == 0)
        return KX_ERROR_NOT_SUPPORTED;
    return CreateOnceAndHandOut(
        m_pICmdLedRevsWheelBase,
        [&] { return KXCommandFactory::CreateLedRevsWheelBase(this, info.dwWheelType, info.dwRimType); },
        "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdLedRevsWheelBase\n", ppInterface);
}

int32_t KXDeviceBaseCommon::PrivateQueryWheelConfig(void** ppInterface)
{
    // Preset to a wheel, so a lookup that leaves the variable unwritten lets the query go on. Only
    // a type that is reported as something else refuses it.
    int32_t devType = KX_DEVTYPE_WHEEL;
    KXUtil::Device::GetDeviceTypeByPID(m_ProductId, &devType);
    if (devType != KX_DEVTYPE_WHEEL)
        return KX_ERROR_NOT_SUPPORTED;
    return CreateOnceAndHandOut(
        m_pICmdWheelConfig, [&] { return KXCommandFactory::CreateWheelConfig(this); },
        "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelConfig\n", ppInterface);
}

// The channel answers no sub-interface; without a channel there is nobody to ask.
int32_t KXDeviceBaseCommon::PrivateQuerySubInterface(void** ppInterface)
{
    if (m_pICmdUsbHid == nullptr)
        return KX_ERROR_INVALID_PARAMETER;
    // The status does not depend on this call, so KX_SUCCESS tells the caller that the channel was
    // asked. Whether an interface came back shows in *ppInterface.
    m_pICmdUsbHid->SubInterfaceQuery(KX_INTERFACETYPE_USB_HID_SUBINTERFACE, &m_ThreadInputHandler, ppInterface);
    return KX_SUCCESS;
}

// An object that receives reports only through the input thread, which the
// first of them starts. Without that thread it would never receive one, and
// its device reference would keep the whole device alive: it is destroyed
// again (its reference given back), so a later query starts from scratch.
template <typename T, typename Create, typename TargetSet>
int32_t KXDeviceBaseCommon::PrivateCreateWithInputThread(T*& pMember, Create create, TargetSet targetSet,
                                                         const char* createFailedMessage,
                                                         const char* startFailedMessage, void** ppInterface)
{
    // A filled slot means the thread was started successfully when the object was made, so Start
    // is not repeated.
    if (pMember != nullptr)
        return HandOut(pMember, ppInterface);
    // Creation comes before Start, so a failed allocation does not leave a thread running with
    // nothing to serve.
    T* pObject = create();
    if (pObject == nullptr)
        return PrivateCreationFailed(createFailedMessage);
    if (!m_ThreadInputHandler.Start(m_pICmdUsbHid)) {
        DebugTrace(TRACE_ERROR, "%s", startFailedMessage);
        // Neither the cache slot nor the input thread points at the object yet, so nothing is left
        // dangling when it goes.
        pObject->Destroy();
        return KX_ERROR_FAILED;
    }
    // The functor captured the target pointer by reference and reads it only now, after creation
    // has filled it in. Calling it before create would register a null target.
    targetSet();
    pMember = pObject;
    return HandOut(pObject, ppInterface);
}

int32_t KXDeviceBaseCommon::PrivateQueryInputThreadObject(uint32_t interfaceType, const KX_DEVICE_INFO& info,
                                                          void** ppInterface)
{
    // Both objects exist only for products with several top-level collections. For the tuning menu
    // the device record has already been fetched by then, as its row asks for it.
    if (!KXUtil::Device::IsMultiTopLvlByPID(m_ProductId))
        return KX_ERROR_NOT_SUPPORTED;
    if (interfaceType == KX_INTERFACETYPE_WHEEL_TUNING_MENU) {
        IKXTuningMenuReportTarget* pTarget = nullptr;
        // The menu receives the wheel configuration pointer as it stands at creation. Nothing here
        // creates that object, so it is null unless an earlier query did; KXDeviceWheel asks for
        // it in its constructor.
        return PrivateCreateWithInputThread(
            m_pICmdWheelTuningMenu,
            [&] { return KXCommandFactory::CreateTuningMenu(this, info.dwWheelType, m_pICmdWheelConfig, &pTarget); },
            [&] { m_ThreadInputHandler.CmdTuningMenuSet(pTarget); },
            "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelTuningMenu\n",
            "KXDeviceBaseCommon::QueryInterface m_ThreadOutputHandler Start failed! "
            "KX_INTERFACETYPE_WHEEL_HUD == InterfaceType\n",
            ppInterface);
    }
    IKXHudRequestTarget* pTarget = nullptr;
    return PrivateCreateWithInputThread(
        m_pICmdWheelTelemetry, [&] { return KXCommandFactory::CreateHud(this, &pTarget); },
        [&] { m_ThreadInputHandler.CmdHudSet(pTarget); },
        "KXDeviceBaseCommon::QueryInterface failed! NULL == m_pICmdWheelTelemetry\n",
        "KXDeviceBaseCommon::QueryInterface m_ThreadInputHandler Start failed! "
        "KX_INTERFACETYPE_WHEEL_HUD == InterfaceType\n",
        ppInterface);
}

void KXDeviceBaseCommon::CatalogueInfoInit(uint16_t productId, KX_DEVICE_INFO* pInfo)
{
    // Has to come first, because the calls below add to the record. Fields they do not write stay
    // 0, and derived classes build on that.
    std::memset(pInfo, 0, sizeof(*pInfo));
    KXUtilCommon::GetDeviceNameByPID(productId, pInfo->szDeviceName);
    KXUtil::Device::GetDeviceTypeByPID(productId, &pInfo->dwDeviceType);
    pInfo->wProductId = productId;
}

bool KXDeviceBaseCommon::GetDeviceCaps(uint32_t* pDevCaps)
{
    if (pDevCaps == nullptr) {
        DebugTrace(TRACE_ERROR, "KXDeviceBaseCommon::GetDeviceCaps Invalid Parameter\n");
        return false;
    }
    *pDevCaps = m_DevCaps;
    return true;
}

// The new count is copied under the lock and logged after it, so the trace shows the value of this
// very call and the lock is not held during output.
void KXDeviceBaseCommon::AddRef()
{
    int32_t countRef = 0;
    {
        KXAutoLock lock(m_cs);
        countRef = ++m_CountRef;
    }
    DebugTrace(TRACE_FLOW, "KXDeviceBaseCommon::AddRef CountRef: %d<<\n", countRef);
}

// The value can be out of date as soon as the lock is released, so no lifetime decision should
// rest on it.
int32_t KXDeviceBaseCommon::RefCountGet()
{
    KXAutoLock lock(m_cs);
    return m_CountRef;
}

// Gives back one reference and ends the device with the last one. For example, a new device has
// count 1 and a command object makes it 2; the application's release brings it to 1, and the
// object's own release to 0, which starts the final release.
void KXDeviceBaseCommon::Release()
{
    DebugTrace(TRACE_FLOW, "KXDeviceBaseCommon::Release >>\n");
    int32_t countRef = 0;
    {
        KXAutoLock lock(m_cs);
        countRef = --m_CountRef;
    }
    // Decided on the local copy and outside the lock, since the teardown deletes that lock. After
    // this call the device may be gone, so the trace below uses only the local count.
    if (countRef <= 0)
        PrivateFinalRelease();
    DebugTrace(TRACE_FLOW, "KXDeviceBaseCommon::Release CountRef: %d<<\n", countRef);
}

// On the input thread itself (an application callback gave the last
// reference back) the thread cannot wait for its own end: it tears the device
// down once the callback has returned, and this release returns at once.
void KXDeviceBaseCommon::PrivateFinalRelease()
{
    if (m_ThreadInputHandler.IsCurrentThread()) {
        m_ThreadInputHandler.TeardownOnExit(this);
        return;
    }
    // The thread is told to end before it is waited for, and the teardown follows only after the
    // wait, because the thread was started with the channel that the teardown destroys.
    m_ThreadInputHandler.ExitRequest();
    m_ThreadInputHandler.WaitStop();
    PrivateTeardown();
}

// Called by the input thread after TeardownOnExit. On return the device is deleted, and with it
// the thread handler that is its member, so the caller must not touch either again.
void KXDeviceBaseCommon::InputThreadTeardown()
{
    PrivateTeardown();
}

// The input thread has ended (or is past its last access to the device);
// the channel's destruction writes what is still queued before it closes the
// collections.
void KXDeviceBaseCommon::PrivateTeardown()
{
    // The configuration object goes while the channel still exists. The other command objects are
    // not destroyed here: they hold references, so the count reaches zero only after they have
    // given theirs back.
    if (m_pICmdWheelConfig != nullptr) {
        m_pICmdWheelConfig->Destroy();
        m_pICmdWheelConfig = nullptr;
    }
    if (m_pICmdUsbHid != nullptr) {
        m_pICmdUsbHid->Destroy();
        m_pICmdUsbHid = nullptr;
    }
    DebugTrace(TRACE_ERROR, "KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n");
    // Requires a device created with new. The destructor is virtual, so the derived part is
    // destroyed as well.
    delete this;
}

// Ends one command object's hold on the device. The slot is emptied first, so the next query
// creates a new object, and the reference goes last because that release may delete the device.
// The caller must not use the device afterwards.
void KXDeviceBaseCommon::InterfaceRelease(uint32_t interfaceType)
{
    switch (interfaceType) {
    case KX_INTERFACETYPE_FORCE_FEEDBACK: m_pIForceFeedback = nullptr; break;
    case KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER: m_pICmdFFBTransducer = nullptr; break;
    case KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL: m_pICmdRumbleMotorsWheel = nullptr; break;
    case KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS: m_pICmdRumbleMotorsGyt = nullptr; break;
    case KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY: m_pICmdSevenSegments = nullptr; break;
    // PrivateQueryOled made these two as a pair, so both slots are emptied for the single
    // reference given back.
    case KX_INTERFACETYPE_OLED_DISPLAY:
        m_pICmdSegmentOledTranslator = nullptr;
        m_pICmdOLEDDisplay = nullptr;
        break;
    case KX_INTERFACETYPE_LED_REVS_WHEEL_RIM: m_pICmdLedRevsWheelRim = nullptr; break;
    case KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM: m_pICmdLedFlagWheelRim = nullptr; break;
    case KX_INTERFACETYPE_LED_REVS_WHEEL_BASE: m_pICmdLedRevsWheelBase = nullptr; break;
    case KX_INTERFACETYPE_LED_RING_OF_LIGHT: m_pICmdRingOfLight = nullptr; break;
    case KX_INTERFACETYPE_WHEEL: m_pICmdWheel = nullptr; break;
    case KX_INTERFACETYPE_USB_HID_SUBINTERFACE:
        if (m_pICmdUsbHid != nullptr)
            m_pICmdUsbHid->SubInterfaceRelease(nullptr);
        break;
    case KX_INTERFACETYPE_WHEEL_CONFIG: m_pICmdWheelConfig = nullptr; break;
    case KX_INTERFACETYPE_WHEEL_TUNING_MENU:
        // The input thread loses its target before the reference is given back, so it is not left
        // pointing at an object that is about to go.
        m_ThreadInputHandler.CmdTuningMenuSet(nullptr);
        m_pICmdWheelTuningMenu = nullptr;
        break;
    case KX_INTERFACETYPE_WHEEL_HUD:
        m_ThreadInputHandler.CmdHudSet(nullptr);
        m_pICmdWheelTelemetry = nullptr;
        break;
    // A type without a slot here, such as KX_INTERFACETYPE_USB_HID, still costs one reference
    // below, so the call must match an earlier AddRef.
    default:
        break;
    }
    Release();
}

// Only stores the value, without a range check and without sending anything to the device.
void KXDeviceBaseCommon::ForceFeedbackGainSet(uint32_t gain)
{
    KXAutoLock lock(m_cs);
    m_dwForceFeedbackGain = gain;
}

uint32_t KXDeviceBaseCommon::ForceFeedbackGainGet()
{
    KXAutoLock lock(m_cs);
    return m_dwForceFeedbackGain;
}
