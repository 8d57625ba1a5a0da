/*
 * Talks to the wheel's tuning menu: sends command reports through the HID channel and caches the
 * last data report that came back. A read sends a request, waits a few milliseconds for
 * DataReportArrived to store the answer, then copies the cached record and converts it to
 * application units. DataSet goes the other way: it converts to wheel units, compares with what
 * the wheel holds and writes only if the two differ. The lock guards the cached record and the
 * flag that tells requested reports from unasked ones.
 */
#include "tuning_menu/KXTuningMenu.h"

#include <cstring>

#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "core/KXRegistry.h"
#include "device/KXDeviceBaseCommon.h"

namespace {

constexpr uint32_t kTraceTuningMenuFlow = TRACE_TUNING_MENU | TRACE_FLOW;
constexpr uint32_t kTraceTuningMenuError = TRACE_TUNING_MENU | TRACE_ERROR;

// Host-to-device commands (byte 2 of the report).
constexpr uint8_t kCommandSetData = 0;
constexpr uint8_t kCommandUserSetupSelect = 1;
constexpr uint8_t kCommandDataReportRequest = 2;
constexpr uint8_t kCommandSave = 3;
constexpr uint8_t kCommandReset = 4;

constexpr uint8_t kReportKindTuningMenu = 3;
constexpr uint32_t kCommandPayloadOffset = 3;
// The set-data report carries bytes 2 to 62 of the record from its byte 3.
constexpr uint32_t kSetDataPayloadSize = KX_TM_DATA_SIZE - kCommandPayloadOffset;

// The wheel needs this long to answer a data-report request; an answer that
// arrives within it is the requester's and raises no change callback.
constexpr uint32_t kDataReportWaitMs = 5;

// Firmware versions above this one know the angle coding.
constexpr uint32_t kAngleCodingFirmwareMin = 663;
constexpr uint8_t kAngleCodingOffset = 127;
constexpr int32_t kWheelTypeR8 = 13;
constexpr int32_t kWheelTypeQZFirst = 14;
constexpr int32_t kWheelTypeQZLast = 15;

constexpr uint8_t kAngleMin = 9;
constexpr uint8_t kAngleMax = 109;
constexpr uint8_t kAngleMaxR8 = 91;

const wchar_t kQZCompatibilityKey[] = L"Software\\Vessa\\Orbalis\\Device";
const wchar_t kQZCompatibilityValue[] = L"BaseQZCompR8Enabled";

void ClampMax(uint8_t& value, uint8_t max)
{
    if (value > max)
        value = max;
}

// An application value in steps of 10 becomes the count of steps.
void StepsFromTens(uint8_t& value, uint8_t maxSteps)
{
    // Values above the limit become the limit and others lose their remainder: with maxSteps 10,
    // 130 gives 10, 57 gives 5 and 9 gives 0.
    if (value > maxSteps * 10)
        value = maxSteps;
    else if (value < 10)
        value = 0;
    else
        value = static_cast<uint8_t>(value / 10);
}

// Reverses StepsFromTens except for the lost remainder: 57 is sent as 5 and reads back as 50. The
// product fits the byte for counts up to 25.
void TensFromSteps(uint8_t& value)
{
    value = static_cast<uint8_t>(value * 10);
}

} // namespace

KXTuningMenu::KXTuningMenu(KXDeviceBaseCommon* pDevice, int32_t wheelType, IKXCmdWheelConfig* pICmdWheelConfig)
    : m_pDevice(pDevice), m_pICmdWheelConfig(pICmdWheelConfig), m_iWheelType(wheelType)
{
    DebugTrace(kTraceTuningMenuFlow, "KXTuningMenu::KXTuningMenu >>\n");
    std::memset(current_tm_data, 0, sizeof(current_tm_data));
    // The settings are read (registry strings, which may run out of memory)
    // before the lock and the device reference are taken: a construction
    // that fails leaves neither behind.
    if (m_pDevice) {
        PrivateFirmwareVersionGet();
        m_bQZCompatibilityMode = IsWheelBaseQZInCompatibilityMode();
    }
    // Done ahead of the return for a null device, because the destructor deletes the lock in that
    // case too.
    m_cs.Initialize();
    if (!m_pDevice) {
        DebugTrace(TRACE_ERROR, "KXTuningMenu::KXTuningMenu NULL == m_pDevice!\n");
        return;
    }
    m_pDevice->AddRef();
    void* pChannel = nullptr;
    // A missing channel does not fail the construction; PrivateCommandWrite checks the pointer on
    // each call and returns false when it is null.
    if (m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, &pChannel) != KX_SUCCESS)
        DebugTrace(TRACE_ERROR, "KXTuningMenu::KXTuningMenu QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
    else
        m_pICmdUsbHid = static_cast<IKXCmdUsbHid*>(pChannel);
}

KXTuningMenu::~KXTuningMenu()
{
    DebugTrace(kTraceTuningMenuFlow, "KXTuningMenu::~KXTuningMenu >>\n");
    // The device clears the input thread's target before it lets go of us.
    if (m_pDevice)
        m_pDevice->InterfaceRelease(KX_INTERFACETYPE_WHEEL_TUNING_MENU);
    // Deleted only after the release above, since DataReportArrived enters this lock from the
    // input thread.
    m_cs.Delete();
    DebugTrace(kTraceTuningMenuFlow, "KXTuningMenu::~KXTuningMenu <<\n");
}

void KXTuningMenu::Destroy()
{
    DebugTrace(kTraceTuningMenuFlow, "KXTuningMenu::Destroy\n");
    delete this;
}

void KXTuningMenu::PrivateFirmwareVersionGet()
{
    if (!m_pICmdWheelConfig)
        return;
    uint32_t fwMotor = 0;
    uint32_t fwRim = 0;
    m_pICmdWheelConfig->SettingFirmwareVersionsGet(&m_dwFirmwareVersion, &fwMotor, &fwRim);
}

// Returns the registry switch and, as a side effect, stores in m_bCompR8ModeValid the mode the
// wheel configuration reports. IsAngleCodingInForce uses both, so this must run before a record is
// converted. A failed registry read counts as switched off.
bool KXTuningMenu::IsWheelBaseQZInCompatibilityMode()
{
    m_bCompR8ModeValid = m_pICmdWheelConfig && m_pICmdWheelConfig->SettingCompR8ModeGet(m_iWheelType);
    uint32_t lValue = 0;
    if (!KXUtil::Windows::RegistrySettingGet(kQZCompatibilityKey, kQZCompatibilityValue, &lValue, true)) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegistrySettingGet BaseQZCompR8Enabled failed!\n",
                   "KXTuningMenu::IsWheelBaseQZInCompatibilityMode");
        return false;
    }
    return lValue != 0;
}

// Decides whether byte 3 travels shifted by 127 or as a plain clamped value. Firmware up to 663
// uses no shift. From 664 on it applies to wheel types 14 and 15, to type 13 when its mode flag is
// set, and to every type while the registry switch is on. Both normalizing methods ask here, which
// keeps the two directions inverse.
bool KXTuningMenu::IsAngleCodingInForce() const
{
    if (m_dwFirmwareVersion <= kAngleCodingFirmwareMin)
        return false;
    const bool bQZWheel = m_iWheelType >= kWheelTypeQZFirst && m_iWheelType <= kWheelTypeQZLast;
    const bool bR8InCompatibility = m_iWheelType == kWheelTypeR8 && m_bCompR8ModeValid;
    return bQZWheel || m_bQZCompatibilityMode || bR8InCompatibility;
}

// Converts an application record to wheel units in place and clamps out-of-range values silently
// instead of refusing them. It must run once per record: a second pass would divide the stepped
// bytes again, turning 100 into 10 and then into 1.
void KXTuningMenu::DataInParamNormalize(tm_data* pMenuData)
{
    if (!pMenuData)
        return;
    uint8_t* pRaw = pMenuData->Raw;
    pRaw[KX_TM_BYTE_REPORT_ID] = 0xFF;
    pRaw[KX_TM_BYTE_REPORT_KIND] = kReportKindTuningMenu;
    if (IsAngleCodingInForce()) {
        // The subtraction wraps modulo 256 and the addition in DataOutParamNormalize undoes it:
        // 130 travels as 3, and 100 travels as 229 and comes back as 100.
        pRaw[3] = static_cast<uint8_t>(pRaw[3] - kAngleCodingOffset);
    } else {
        const uint8_t angleMax = m_iWheelType == kWheelTypeR8 ? kAngleMaxR8 : kAngleMax;
        if (pRaw[3] < kAngleMin)
            pRaw[3] = kAngleMin;
        ClampMax(pRaw[3], angleMax);
    }
    ClampMax(pRaw[4], 100);
    StepsFromTens(pRaw[5], 10);
    ClampMax(pRaw[6], 101);
    ClampMax(pRaw[7], 1);
    ClampMax(pRaw[8], 10);
    // Byte 9 holds a signed value from -5 to 5 in an unsigned array. Without the cast, -5 would be
    // seen as 251 and clamped to 5.
    const int8_t signedParam = static_cast<int8_t>(pRaw[9]);
    if (signedParam > 5)
        pRaw[9] = 5;
    else if (signedParam < -5)
        pRaw[9] = static_cast<uint8_t>(-5);
    StepsFromTens(pRaw[10], 12);
    StepsFromTens(pRaw[11], 12);
    StepsFromTens(pRaw[12], 12);
    ClampMax(pRaw[13], 100);
    ClampMax(pRaw[15], 100);
    ClampMax(pRaw[16], 100);
    ClampMax(pRaw[17], 100);
    ClampMax(pRaw[20], 20);
    ClampMax(pRaw[21], 100);
}

// Converts a record from the wheel to application units in place. Only the shifted byte and the
// four stepped bytes change; the others read the same in both units.
void KXTuningMenu::DataOutParamNormalize(tm_data* pMenuData)
{
    if (!pMenuData) {
        DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::DataOutParamNormalize NULL == pMenuData!\n");
        return;
    }
    uint8_t* pRaw = pMenuData->Raw;
    if (IsAngleCodingInForce())
        pRaw[3] = static_cast<uint8_t>(pRaw[3] + kAngleCodingOffset);
    TensFromSteps(pRaw[5]);
    TensFromSteps(pRaw[10]);
    TensFromSteps(pRaw[11]);
    TensFromSteps(pRaw[12]);
}

bool KXTuningMenu::PrivateCommandWrite(uint8_t command, const uint8_t* pPayload, uint32_t cbPayload)
{
    // The bytes not listed are zero, so a command without a payload still goes out as a
    // full-length report. The array is not const because the channel's Write may replace its first
    // byte.
    uint8_t report[KX_TM_DATA_SIZE] = {0xFF, kReportKindTuningMenu, command};
    if (pPayload && cbPayload <= KX_TM_DATA_SIZE - kCommandPayloadOffset)
        std::memcpy(report + kCommandPayloadOffset, pPayload, cbPayload);
    if (!m_pICmdUsbHid)
        return false;
    uint32_t cbWritten = 0;
    return m_pICmdUsbHid->Write(report, KX_TM_DATA_SIZE, &cbWritten, nullptr);
}

void KXTuningMenu::PrivateTriggerPendingSet(bool bPending)
{
    KXAutoLock lock(m_cs);
    m_bTriggerPending = bPending;
}

bool KXTuningMenu::DataReportTrigger()
{
    DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::DataReportTrigger >>\n");
    // Raised before the write, because the answer can arrive on the input thread before Write
    // returns.
    PrivateTriggerPendingSet(true);
    if (!PrivateCommandWrite(kCommandDataReportRequest, nullptr, 0)) {
        // Lowered on failure too, or the next unasked report would pass for an answer and raise no
        // callback.
        PrivateTriggerPendingSet(false);
        DebugTrace(TRACE_ERROR, "KXTuningMenu::DataReportTrigger Write failed!\n");
        return false;
    }
    // Sleeps the full time even if the answer comes sooner, as its arrival wakes nobody. A true
    // result means the request was sent, not that a new record is cached.
    SleepMilliseconds(kDataReportWaitMs);
    PrivateTriggerPendingSet(false);
    DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::DataReportTrigger <<\n");
    return true;
}

void KXTuningMenu::DataReportArrived(const uint8_t* pReport)
{
    if (!pReport)
        return;
    bool bRequested = false;
    {
        KXAutoLock lock(m_cs);
        // The report must hold at least as many bytes as the cached record. It is stored as it
        // came, in wheel units.
        std::memcpy(current_tm_data, pReport, sizeof(current_tm_data));
        bRequested = m_bTriggerPending;
    }
    // The callback runs after the lock is released, so other threads can reach the cached record
    // meanwhile.
    const cfnTmDataChanged pfnChanged = m_cfnTmDataChanged.load();
    if (!bRequested && pfnChanged)
        pfnChanged();
}

int32_t KXTuningMenu::DataReportRead(tm_data* pOutMenuData)
{
    DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::DataReportRead >>\n");
    if (!pOutMenuData) {
        DebugTrace(TRACE_ERROR, "KXTuningMenu::DataReportRead failed! NULL == pOutMenuData\n");
        return KX_ERROR_INVALID_PARAMETER;
    }
    DataReportTrigger();
    {
        KXAutoLock lock(m_cs);
        // Copies the last record that arrived, whether or not this request was answered; before
        // the first report it is all zeros. The conversion then works on the caller's copy, so the
        // cache stays in wheel units.
        std::memcpy(pOutMenuData->Raw, current_tm_data, sizeof(current_tm_data));
    }
    DataOutParamNormalize(pOutMenuData);
    DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::DataReportRead <<\n\n");
    return KX_SUCCESS;
}

// Each call is a full data request with its 5 ms wait, not a look at the cache.
int32_t KXTuningMenu::CurrentUserSetupIndexGet()
{
    tm_data data;
    if (DataReportRead(&data) != KX_SUCCESS) {
        DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::CurrentUserSetupIndexGet DataReportRead failed!\n");
        return KX_ERROR_TM_DATA_READ_FAILED;
    }
    const int32_t currentUserSetupIndex = data.Raw[KX_TM_BYTE_USER_SETUP];
    DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::CurrentUserSetupIndexGet currentUserSetupIndex: %d\n",
               currentUserSetupIndex);
    return currentUserSetupIndex;
}

bool KXTuningMenu::UserSetupSet(int32_t userSetupIndex)
{
    DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::UserSetupSet >>\n");
    if (userSetupIndex < KX_TM_USER_SETUP_FIRST)
        userSetupIndex = KX_TM_USER_SETUP_FIRST;
    if (userSetupIndex > KX_TM_USER_SETUP_LAST)
        userSetupIndex = KX_TM_USER_SETUP_LAST;
    // An index outside the range has been moved to the nearest valid one by now. Asking the wheel
    // first costs a request but spares it a needless switch.
    if (userSetupIndex == CurrentUserSetupIndexGet()) {
        DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::UserSetupSet same!\n");
        return true;
    }
    const uint8_t index = static_cast<uint8_t>(userSetupIndex);
    if (!PrivateCommandWrite(kCommandUserSetupSelect, &index, 1)) {
        DebugTrace(TRACE_ERROR, "KXTuningMenu::UserSetupSet Write failed!\n");
        return false;
    }
    DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::UserSetupSet <<\n");
    return true;
}

// Compares the record, already in wheel units, with the setup of the same index in the wheel. To
// read that setup it switches the wheel there and back, so the active setup changes for a moment.
// With every request sent this makes four waits of 5 ms, at least 20 ms for the calling thread.
bool KXTuningMenu::IsSavedTuningMenuDataSame(const tm_data* pMenuData)
{
    const int32_t rememberedUserSetupIndex = CurrentUserSetupIndexGet();
    UserSetupSet(pMenuData->Raw[KX_TM_BYTE_USER_SETUP]);
    tm_data savedData;
    if (DataReportRead(&savedData) != KX_SUCCESS) {
        DebugTrace(TRACE_ERROR, "KXTuningMenu::SavedTuningMenuDataGet DataReportRead failed!\n");
        return false;
    }
    // The record is in the wheel's units, the read-back in application units.
    // In the bytes kept in steps of 10 the two can meet by chance (the wheel's
    // 10 for an application 100 against an application 10 read back), which
    // would hide a real change; so the record must also match once converted
    // back to application units.
    tm_data recordInApplicationUnits = *pMenuData;
    DataOutParamNormalize(&recordInApplicationUnits);
    const bool bSame = std::memcmp(pMenuData->Raw, savedData.Raw, KX_TM_DATA_SIZE) == 0 &&
                       std::memcmp(recordInApplicationUnits.Raw, savedData.Raw, KX_TM_DATA_SIZE) == 0;
    if (!bSame)
        DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::IsSavedTuningMenuDataSame MenuData changed!\n");
    UserSetupSet(rememberedUserSetupIndex);
    return bSame;
}

// The setup index is checked before anything is changed or sent. The record is then converted in
// place, so on return the caller's buffer holds wheel units and must not be passed in again as it
// is.
int32_t KXTuningMenu::DataSet(tm_data* pMenuData)
{
    DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::DataSet >>\n");
    if (!pMenuData)
        return KX_ERROR_INVALID_PARAMETER;
    const uint8_t userSetupIndex = pMenuData->Raw[KX_TM_BYTE_USER_SETUP];
    if (userSetupIndex < KX_TM_USER_SETUP_FIRST || userSetupIndex > KX_TM_USER_SETUP_LAST)
        return KX_ERROR_TM_INVALID_USER_SETUP;
    DataInParamNormalize(pMenuData);
    if (IsSavedTuningMenuDataSame(pMenuData)) {
        // The comparison has put the earlier setup back, so the record's own setup is selected
        // here. A real write needs no such step, as its payload begins with the setup index.
        UserSetupSet(userSetupIndex);
        DebugTrace(kTraceTuningMenuError, "KXTuningMenu::DataSet MenuData not changed!\n");
        return KX_SUCCESS;
    }
    // Record byte 2 lands at report byte 3, so each value travels one place further on than in the
    // record: the angle in byte 3 goes out as byte 4.
    if (!PrivateCommandWrite(kCommandSetData, &pMenuData->Raw[KX_TM_BYTE_USER_SETUP], kSetDataPayloadSize)) {
        DebugTrace(TRACE_ERROR, "KXTuningMenu::DataSet Write failed!\n");
        return KX_ERROR_FAILED;
    }
    DebugTrace(TRACE_TUNING_MENU, "KXTuningMenu::DataSet <<\n");
    return KX_SUCCESS;
}

// True means that the report was written; no reply from the wheel is awaited.
bool KXTuningMenu::DataSave()
{
    if (!PrivateCommandWrite(kCommandSave, nullptr, 0)) {
        DebugTrace(TRACE_ERROR, "KXTuningMenu::DataSave Write failed!\n");
        return false;
    }
    return true;
}

// The cached record stays as it was, and the values after a reset show up only once the wheel
// reports again.
bool KXTuningMenu::DataReset()
{
    if (!PrivateCommandWrite(kCommandReset, nullptr, 0)) {
        DebugTrace(TRACE_ERROR, "KXTuningMenu::DataReset Write failed!\n");
        return false;
    }
    return true;
}

// Holds a single callback: a new one replaces the last, and null is refused, so it cannot be used
// to unsubscribe. The callback runs on the thread that delivers reports and delays the next one
// until it returns.
bool KXTuningMenu::DataChangeEventSubscribe(cfnTmDataChanged pfnTmDataChanged)
{
    if (!pfnTmDataChanged) {
        DebugTrace(TRACE_ERROR, "KXTuningMenu::DataChangeEventSubscribe cfnTmDataChanged invalid!\n");
        return false;
    }
    m_cfnTmDataChanged.store(pfnTmDataChanged);
    return true;
}
