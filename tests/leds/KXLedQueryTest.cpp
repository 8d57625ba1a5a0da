/*
 * Queries one device for each of its motor, display and LED interfaces and follows the device's
 * reference count through the life of every object. The objects are used one after another, each
 * being lit, submitted and released before the next query, so the count must be back at 1 every
 * time. Releasing the device comes last and shows that nothing was left holding it.
 */
#include <functional>

#include "IKXCmdLedFlag.h"
#include "IKXCmdLedRevs.h"
#include "IKXCmdLedRingOfLight.h"
#include "IKXCmdLedSevenSegmentDisplayThreeDigits.h"
#include "IKXCmdOLEDDisplay.h"
#include "IKXCmdRumbleMotors.h"
#include "KXInterfaceTypes.h"
#include "support/KXControlTestRig.h"

namespace {

class KXLedQueryTest : public KXTest::KXControlTest {};

// The objects the device hands out each hold one device reference until their
// own release, and the device goes with its own release afterwards.
TEST_F(KXLedQueryTest, EveryObjectGivesItsDeviceReferenceBack)
{
    WheelOpen(0x0001);
    const struct {
        uint32_t type;
        // The query returns a void pointer, which must be cast back to the interface type that was
        // asked for. Only then is the conversion to the common base correct, so every row brings
        // its own cast.
        std::function<IKXCmdControlBase*(void*)> view;
        // The OLED display counts 2, one for itself and one for the seven-segment object it
        // drives.
        int32_t references; // held while the object lives
    } cases[] = {
        {KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL, [](void* p) { return static_cast<IKXCmdRumbleMotors*>(p); }, 1},
        {KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS, [](void* p) { return static_cast<IKXCmdRumbleMotors*>(p); }, 1},
        {KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY,
         [](void* p) { return static_cast<IKXCmdLedSevenSegmentDisplayThreeDigits*>(p); }, 1},
        {KX_INTERFACETYPE_OLED_DISPLAY, [](void* p) { return static_cast<IKXCmdOLEDDisplay*>(p); }, 2},
        {KX_INTERFACETYPE_LED_REVS_WHEEL_RIM, [](void* p) { return static_cast<IKXCmdLedRevs*>(p); }, 1},
        {KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM, [](void* p) { return static_cast<IKXCmdLedFlag*>(p); }, 1},
        {KX_INTERFACETYPE_LED_RING_OF_LIGHT, [](void* p) { return static_cast<IKXCmdLedRingOfLight*>(p); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        void* pInterface = nullptr;
        // Has to be an ASSERT, as the lines below use the pointer.
        ASSERT_EQ(m_pDevice->QueryInterface(c.type, &pInterface), 0);
        IKXCmdControlBase* pObject = c.view(pInterface);
        // The 1 is the reference the test itself holds.
        EXPECT_EQ(RefCount(), 1 + c.references);
        pObject->ItemSetOn(-1);
        // The result is ignored because it differs by object: a ring of light without colours has
        // nothing to send and returns false.
        pObject->SubmitToDevice();
        pObject->Release();
        Wire();
        EXPECT_EQ(RefCount(), 1);
    }
    DeviceRelease();
    EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"),
              1u);
}

} // namespace
