// The telemetry display: keeps the application's values and units by
// parameter id and sends the displays only what changed, in the form each
// subscription asked for.
#pragma once

#include <atomic>
#include <cstdint>

#include "IKXCmdUsbHid.h"
#include "IKXCmdWheelTelemetry.h"
#include "core/KXCriticalSection.h"
#include "hud/KXHUDListSubscriptions.h"
#include "hud/KXHudReport.h"
#include "transport/KXInputTargets.h"

class KXDeviceBaseCommon;

class KXCmdHUD : public IKXCmdWheelTelemetry, public IKXHudRequestTarget {
public:
    explicit KXCmdHUD(KXDeviceBaseCommon* pDevice);

    bool TelemetryEnableSet(bool bEnable) override;
    bool TelemetryEnableGet() override;
    bool SubscribedParamsGet(HUD_SUBSCRIBEDPARAMETER* pSubscribeData, uint16_t count) override;
    bool ParamsChangedEventSubscribe(cfnHudPageChanged pfnHudPageChanged) override;
    bool ParameterUnitSet(int32_t paramId, int32_t unitIndex, int32_t unitValue, bool bSendNow) override;
    bool UnitsSend() override;
    bool ParameterSet(int32_t paramId, float value, bool bSendNow) override;
    bool ParameterSet(int32_t paramId, int32_t value, bool bSendNow) override;
    bool ParametersSend() override;
    bool ReportMode4Send(int32_t value) override;
    void Destroy() override;
    virtual ~KXCmdHUD();

    // The input thread's face: each subscription request of the wheel.
    void RequestArrived(const uint8_t* pReport) override;

    // The display limits of a parameter's value.
    static float HudValueClamp(int32_t paramId, float value);
    // A value item's payload for the subscription's format byte; returns its length.
    static uint32_t ValuePayloadBuild(uint8_t format, float value, uint8_t* pPayload);
    // The text of a unit index (17 to 19: "/" and the unit value); returns its length.
    static uint32_t UnitTextBuild(int32_t unitIndex, int16_t unitValue, uint8_t* pText);

    static constexpr uint32_t kValueCacheSize = 1024;
    // Longest payload an item carries (its format's 4-bit size).
    static constexpr uint32_t kPayloadMax = 15;

private:
    enum class ItemResult { Placed, Skipped, Full };

    // A unit as set or as last sent: its index, and what tells two texts of
    // one index apart (the unit value for the "/value" units, else the index
    // again). All bits one: none.
    struct HudUnitState {
        int32_t unitIndex;
        int32_t unitKey;
        bool operator==(const HudUnitState& other) const
        {
            return unitIndex == other.unitIndex && unitKey == other.unitKey;
        }
    };

    bool PrivateParameterSet(int32_t paramId, float value);
    void PrivateItemsSend(uint8_t mode, bool bUnits);
    bool PrivateRecordPrepare(uint32_t recordIndex, bool bUnits, KXHudReport& report);
    bool PrivateParameterPrepare(const HUD_SUBSCRIBEDPARAMETER& record, uint32_t sentSlot, KXHudReport& report);
    bool PrivateUnitPrepare(const HUD_SUBSCRIBEDPARAMETER& record, uint32_t sentSlot, KXHudReport& report);
    // Where a record's last-sent value and unit are kept: with the first
    // record of the same display and parameter, which shares its handle.
    uint32_t PrivateSentSlotGet(uint32_t recordIndex) const;
    ItemResult ValueUpdate(const HUD_SUBSCRIBEDPARAMETER& record, float value, KXHudReport& report);
    ItemResult PrivateItemAppend(uint16_t aboHandle, const uint8_t* pPayload, uint32_t cbPayload, KXHudReport& report);
    bool PrivateReportQueue(KXHudReport& report);
    uint32_t PrivateRecordCountGet();
    void SubscribedRecordsRefresh();
    void SubscriptionDefaultsApply();
    void CachesReset();

    KXCriticalSection m_cs;
    KXDeviceBaseCommon* m_pDevice = nullptr;
    KXHUDListSubscriptions m_Subscriptions;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    std::atomic<bool> m_bTelemetryEnabled{false};
    HUD_SUBSCRIBEDPARAMETER m_SubscribedParams[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
    // Values and units, guarded by m_cs with the records: the application's
    // setters and the input thread's senders meet here. The current ones are
    // kept by parameter id, the last-sent ones per display and parameter (by
    // record), so that every display subscribed to a parameter receives each
    // change, and every parameter its own unit.
    float m_fValueCurrent[kValueCacheSize] = {};
    float m_fValueSent[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
    HudUnitState m_UnitCurrent[kValueCacheSize] = {};
    HudUnitState m_UnitSent[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
    std::atomic<cfnHudPageChanged> m_cfnHudPageChanged{nullptr};
};
