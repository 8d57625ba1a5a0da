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

    // Cache roles: current and last sent, for display 1 and for the others.
    enum CacheRole : uint32_t { kCurrentDisplay1, kSentDisplay1, kCurrentOthers, kSentOthers, kCacheRoleCount };

    bool PrivateParameterSet(int32_t paramId, float value);
    void PrivateItemsSend(uint8_t mode, bool bUnits);
    bool PrivateRecordPrepare(uint32_t recordIndex, bool bUnits, KXHudReport& report);
    bool PrivateParameterPrepare(const HUD_SUBSCRIBEDPARAMETER& record, KXHudReport& report);
    bool PrivateUnitPrepare(const HUD_SUBSCRIBEDPARAMETER& record, KXHudReport& report);
    ItemResult ValueUpdate(const HUD_SUBSCRIBEDPARAMETER& record, float value, KXHudReport& report);
    ItemResult PrivateItemAppend(uint16_t aboHandle, const uint8_t* pPayload, uint32_t cbPayload, KXHudReport& report);
    bool PrivateReportQueue(KXHudReport& report);
    uint32_t PrivateRecordCountGet();
    void SubscribedRecordsRefresh();
    void SubscriptionDefaultsApply();
    void CachesReset();
    static uint32_t PrivateCurrentRole(uint8_t displayDeviceId);

    KXCriticalSection m_cs;
    KXDeviceBaseCommon* m_pDevice = nullptr;
    KXHUDListSubscriptions m_Subscriptions;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    std::atomic<bool> m_bTelemetryEnabled{false};
    HUD_SUBSCRIBEDPARAMETER m_SubscribedParams[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
    // Values and units, guarded by m_cs with the records: the application's
    // setters and the input thread's senders meet here.
    float m_fValueCaches[kCacheRoleCount][kValueCacheSize] = {};
    int32_t m_iUnitCaches[kCacheRoleCount][KX_HUD_UNIT_COUNT] = {};
    std::atomic<cfnHudPageChanged> m_cfnHudPageChanged{nullptr};
};
