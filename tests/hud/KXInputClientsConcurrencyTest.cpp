// The tuning menu and the HUD live on two threads: the application's, which
// calls their setters, and the device's input thread, which hands them the
// wheel's reports and runs their callbacks.
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXStatus.h"
#include "hud/KXHudTestRig.h"

namespace {

using KXTest::HudRequest;
using KXTest::HudSub;
using KXTest::Report;

std::atomic<int> g_tmCalls{0};
std::atomic<int> g_hudCalls{0};
std::atomic<IKXCmdWheelTelemetry*> g_pRaceHud{nullptr};

void OnTmData()
{
    ++g_tmCalls;
}

void OnHudPage()
{
    ++g_hudCalls;
}

// Reads the new subscriptions and answers them at once, as an application would.
void OnHudPageAnswer()
{
    ++g_hudCalls;
    IKXCmdWheelTelemetry* pHud = g_pRaceHud.load();
    if (!pHud)
        return;
    HUD_SUBSCRIBEDPARAMETER records[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
    pHud->SubscribedParamsGet(records, KX_HUD_SUBSCRIBED_PARAMS_MAX);
    for (const HUD_SUBSCRIBEDPARAMETER& record : records) {
        if (record.paramId == 0)
            break;
        pHud->ParameterSet(static_cast<int32_t>(record.paramId), 1.5f, false);
    }
    pHud->ParametersSend();
}

Report TuningReport(uint8_t setup, uint8_t value)
{
    Report report(64, 0);
    report[0] = 0xFF;
    report[1] = 0x03;
    report[2] = setup;
    report[4] = value;
    return report;
}

// Sixteen handles on displays 1 and 2, half of them asking for units.
uint16_t RaceHandle(uint32_t k)
{
    return static_cast<uint16_t>(((k & 8) ? 0x8000 : 0) | ((k & 3) << 8) | ((k & 4) ? 2 : 1));
}

class InputClientsTest : public KXTest::KXWheelClientTest {
protected:
    void SetUp() override
    {
        KXWheelClientTest::SetUp();
        g_tmCalls = 0;
        g_hudCalls = 0;
        g_pRaceHud = nullptr;
        OpenDefaultRig();
    }

    template <typename T>
    T* Query(uint32_t interfaceType)
    {
        void* pInterface = nullptr;
        EXPECT_EQ(m_pDevice->QueryInterface(interfaceType, &pInterface), KX_SUCCESS);
        return static_cast<T*>(pInterface);
    }
};

TEST_F(InputClientsTest, SettersRaceWithReportsOnTheInputThread)
{
    auto* pMenu = Query<IKXCmdWheelTuningMenu>(KX_INTERFACETYPE_WHEEL_TUNING_MENU);
    auto* pHud = Query<IKXCmdWheelTelemetry>(KX_INTERFACETYPE_WHEEL_HUD);
    ASSERT_TRUE(pMenu && pHud);
    g_pRaceHud = pHud;
    ASSERT_TRUE(pMenu->DataChangeEventSubscribe(OnTmData));
    ASSERT_TRUE(pHud->ParamsChangedEventSubscribe(OnHudPageAnswer));

    std::atomic<bool> bDone{false};
    std::thread wheel([&] {
        std::mt19937 random(3);
        for (int i = 0; i < 1500; ++i) {
            std::vector<HudSub> subs;
            for (uint32_t n = random() % 4 + 1; n > 0; --n) {
                const uint32_t k = random() % 16;
                const bool bRemove = random() % 3 == 0;
                subs.push_back({RaceHandle(k), static_cast<uint16_t>(bRemove ? 0xFFFF : 20 + k * 31),
                                static_cast<uint8_t>(random())});
            }
            KXSim::InputPush(m_wheel.extendedPath, HudRequest(subs));
            if (i % 3 == 0)
                KXSim::InputPush(m_wheel.extendedPath, TuningReport(1, static_cast<uint8_t>(i)));
            if (i % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bDone = true;
    });

    uint32_t round = 0;
    HUD_SUBSCRIBEDPARAMETER records[KX_HUD_SUBSCRIBED_PARAMS_MAX];
    while (!bDone) {
        const int32_t id = static_cast<int32_t>(20 + (round % 16) * 31);
        pHud->ParameterSet(id, static_cast<float>(round), round % 7 == 0);
        pHud->ParameterUnitSet(id, static_cast<int32_t>(round % 24), static_cast<int32_t>(round), round % 5 == 0);
        pHud->SubscribedParamsGet(records, KX_HUD_SUBSCRIBED_PARAMS_MAX);
        pHud->TelemetryEnableSet(round % 2 == 0);
        if (round % 11 == 0) {
            pHud->ParametersSend();
            pHud->UnitsSend();
        }
        if (round % 97 == 0) {
            tm_data data;
            EXPECT_EQ(pMenu->DataReportRead(&data), KX_SUCCESS);
        }
        ++round;
    }
    wheel.join();
    // The rig's displays subscribe each time telemetry comes on: with it off
    // and every report written, none of their requests can follow the last ones.
    pHud->TelemetryEnableSet(false);
    KXTest::ExtendedReportsFlushed(m_pDevice, m_wheel.extendedPath);

    // Every request was applied, in order: after removing all sixteen
    // handles and adding two, exactly those two are subscribed.
    std::vector<HudSub> removeFirst;
    std::vector<HudSub> removeRest;
    for (uint32_t k = 0; k < 16; ++k)
        (k < 12 ? removeFirst : removeRest).push_back({RaceHandle(k), 0xFFFF, 0});
    removeRest.push_back({0x0001, 100, 0x01});
    removeRest.push_back({0x0101, 200, 0x01});
    KXSim::InputPush(m_wheel.extendedPath, HudRequest(removeFirst));
    KXSim::InputPush(m_wheel.extendedPath, HudRequest(removeRest));
    ASSERT_TRUE(KXTest::WaitUntil([&] {
        pHud->SubscribedParamsGet(records, KX_HUD_SUBSCRIBED_PARAMS_MAX);
        return records[0].paramId == 100 && records[1].paramId == 200 && records[2].paramId == 0;
    }));
    EXPECT_GT(g_hudCalls.load(), 0) << "the removals before the last request changed the list";

    // Every tuning report of the race may have come while a DataReportRead
    // waited for its answer, which raises no callback; the input thread has
    // handed all of them out by now. With no read pending, one more report of
    // the wheel's own raises exactly one callback.
    const int tmCalls = g_tmCalls.load();
    KXSim::InputPush(m_wheel.extendedPath, TuningReport(1, 0xA5));
    EXPECT_TRUE(KXTest::WaitUntil([&] { return g_tmCalls.load() == tmCalls + 1; }));

    g_pRaceHud = nullptr;
    pHud->Destroy();
    pMenu->Destroy();
    EXPECT_EQ(m_pBase->RefCountGet(), 1);
}

TEST_F(InputClientsTest, DestroyedObjectsAreNeverCalledAgain)
{
    std::atomic<bool> bStop{false};
    std::thread wheel([&] {
        for (uint32_t i = 0; !bStop; ++i) {
            // Alternate insert and removal, so that every request changes the list.
            const uint16_t paramId = (i % 2) ? 0xFFFF : 100;
            KXSim::InputPush(m_wheel.extendedPath, HudRequest({{0x0001, paramId, 0x01}}));
            KXSim::InputPush(m_wheel.extendedPath, TuningReport(1, static_cast<uint8_t>(i)));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        auto* pMenu = Query<IKXCmdWheelTuningMenu>(KX_INTERFACETYPE_WHEEL_TUNING_MENU);
        auto* pHud = Query<IKXCmdWheelTelemetry>(KX_INTERFACETYPE_WHEEL_HUD);
        ASSERT_TRUE(pMenu && pHud);
        pMenu->DataChangeEventSubscribe(OnTmData);
        pHud->ParamsChangedEventSubscribe(OnHudPage);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        if (round % 2) {
            pMenu->Destroy();
            pHud->Destroy();
        } else {
            pHud->Destroy();
            pMenu->Destroy();
        }
    }
    // Once Destroy has returned, the input thread never reaches the object.
    const int tmCalls = g_tmCalls.load();
    const int hudCalls = g_hudCalls.load();
    EXPECT_GT(tmCalls, 0);
    EXPECT_GT(hudCalls, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bStop = true;
    wheel.join();

    // A new HUD sees a marker only after every earlier report was handed out.
    auto* pMarkerHud = Query<IKXCmdWheelTelemetry>(KX_INTERFACETYPE_WHEEL_HUD);
    KXSim::InputPush(m_wheel.extendedPath, HudRequest({{0x0505, 555, 0x01}}));
    EXPECT_TRUE(KXTest::WaitUntil([pMarkerHud] {
        HUD_SUBSCRIBEDPARAMETER records[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
        pMarkerHud->SubscribedParamsGet(records, KX_HUD_SUBSCRIBED_PARAMS_MAX);
        for (const HUD_SUBSCRIBEDPARAMETER& record : records)
            if (record.paramId == 555)
                return true;
        return false;
    }));
    EXPECT_EQ(g_tmCalls.load(), tmCalls);
    EXPECT_EQ(g_hudCalls.load(), hudCalls);
    pMarkerHud->Destroy();
    EXPECT_EQ(m_pBase->RefCountGet(), 1);
}

} // namespace
