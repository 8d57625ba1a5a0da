// The wheel's tuning menu: commands written at once to the extended
// collection, data reports received from the input thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "IKXCmdUsbHid.h"
#include "IKXCmdWheelConfig.h"
#include "IKXCmdWheelTuningMenu.h"
#include "core/KXCriticalSection.h"
#include "transport/KXInputTargets.h"

class KXDeviceBaseCommon;

class KXTuningMenu : public IKXCmdWheelTuningMenu, public IKXTuningMenuReportTarget {
public:
    KXTuningMenu(KXDeviceBaseCommon* pDevice, int32_t wheelType, IKXCmdWheelConfig* pICmdWheelConfig);

    int32_t DataReportRead(tm_data* pOutMenuData) override;
    int32_t DataSet(tm_data* pMenuData) override;
    bool DataSave() override;
    bool DataReset() override;
    bool UserSetupSet(int32_t userSetupIndex) override;
    bool DataChangeEventSubscribe(cfnTmDataChanged pfnTmDataChanged) override;
    void Destroy() override;
    virtual ~KXTuningMenu();

    // The input thread's face: each data report the wheel sends.
    void DataReportArrived(const uint8_t* pReport) override;

    // Asks the wheel for a data report and gives it 5 ms to arrive.
    bool DataReportTrigger();
    int32_t CurrentUserSetupIndexGet();
    bool IsSavedTuningMenuDataSame(const tm_data* pMenuData);
    // Application units to the wheel's units, with the clamps.
    void DataInParamNormalize(tm_data* pMenuData);
    // The wheel's units to application units.
    void DataOutParamNormalize(tm_data* pMenuData);
    bool IsWheelBaseQZInCompatibilityMode();
    // Whether byte 3 carries the angle coding (fixed at construction).
    bool IsAngleCodingInForce() const;

private:
    void PrivateFirmwareVersionGet();
    bool PrivateCommandWrite(uint8_t command, const uint8_t* pPayload, uint32_t cbPayload);
    void PrivateTriggerPendingSet(bool bPending);

    KXCriticalSection m_cs;
    KXDeviceBaseCommon* m_pDevice = nullptr;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    bool m_bTriggerPending = false;
    std::atomic<cfnTmDataChanged> m_cfnTmDataChanged{nullptr};
    uint8_t current_tm_data[KX_TM_DATA_SIZE] = {};
    IKXCmdWheelConfig* m_pICmdWheelConfig = nullptr;
    int32_t m_iWheelType = 0;
    uint32_t m_dwFirmwareVersion = 0;
    bool m_bQZCompatibilityMode = false;
    bool m_bCompR8ModeValid = false;
};
