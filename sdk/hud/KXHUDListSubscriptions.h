// The displays' current subscriptions, in arrival order, as the wheel's HUD
// request reports set them up and take them down.
#pragma once

#include <cstdint>
#include <list>

#include "IKXCmdWheelTelemetry.h"
#include "core/KXCriticalSection.h"

class KXHUDListSubscriptions {
public:
    KXHUDListSubscriptions();
    ~KXHUDListSubscriptions();
    KXHUDListSubscriptions(const KXHUDListSubscriptions&) = delete;
    KXHUDListSubscriptions& operator=(const KXHUDListSubscriptions&) = delete;

    // Applies a 64-byte request report; true when an entry was inserted or removed.
    bool RequestParse(const uint8_t* pBuffer);
    // The first subscription of the display for the parameter.
    bool ParameterHandleGet(uint8_t displayDeviceId, uint32_t paramId, HUD_SUBSCRIPTIONREQUEST* pOutRequest);
    // Fills up to 16 records from the first subscriptions.
    void SubribeParametersGet(HUD_SUBSCRIBEDPARAMETER* pRecords);
    uint32_t SubscriptionCountGet();
    void SubscriptionInsert(const HUD_SUBSCRIPTIONREQUEST& request);
    void SubscriptionRemove(const HUD_SUBSCRIPTIONREQUEST& request);

private:
    std::list<HUD_SUBSCRIPTIONREQUEST> m_Subscriptions;
    KXCriticalSection m_csSubscriptions;
};
