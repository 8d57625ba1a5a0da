// Fuzz target: the public interfaces with hostile arguments. Each input is a
// sequence of calls on the default rig (pedals, and a wheel base of product
// 0006 whose firmware models answer), against the devices, every command
// object they hand out and the enumerator: out-of-range indexes, handles and
// interface types, wrong record sizes, odd texts, and the null pointers the
// interfaces refuse.
//
// Left out, as their callers must not do them: using an object after its own
// Destroy or Release (the harness forgets it and queries anew), the channel's
// Destroy and the store's Destroy (the device owns both), the channel's Read
// (the input thread is its reader), and querying one device from two threads.
//
// One machine and both devices serve every input. At the end of an input
// every object it obtained is ended and the devices' queues are drained; what
// one input leaves to the next is only what the devices keep themselves (the
// firmware models' state, the device's force-feedback gain). The time calls
// may wait for the wheel (the tuning menu's, the button module's) is limited
// per input.
//
// Input, front to back (past the end every field reads as 0): up to kCallsMax
// calls, each a u8 call number (bit 7: on the pedals, else on the wheel) from
// kCalls, then the call's arguments as its function reads them.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KXFuzzInput.h"
#include "KXFuzzMachine.h"
#include "KXSdk.h"

namespace {

using KXFuzz::KXFuzzInput;

// Bounds the loop in LLVMFuzzerTestOneInput: bytes left over after the 64th call are not read, so
// the running time does not grow with the input's size.
constexpr size_t kCallsMax = 64;
// Milliseconds an input may spend waiting for the wheel: a data-report
// request takes 5, a tuning-menu DataSet makes about five of them, the
// button-module question takes 2.
constexpr uint32_t kWaitBudgetMs = 40;
// Sizes Device::objects, which the interface type indexes directly. It must stay above the largest
// type IsOwnedObject accepts, or ObjectGet would index past the array.
constexpr uint32_t kInterfaceTypes = 18; // slots 0 to 17 by interface type
// Every input sets the manual clock back to this value, so time that CallDevice advanced in one
// input does not shift the next.
constexpr uint64_t kClockStartMs = 5000000;

// The objects one device has handed out, by interface type.
struct Device {
    IKXDevice* pDevice = nullptr;
    // Checked once in DeviceOpen below and used without a null test afterwards. It has no slot in
    // objects, so ObjectEnd cannot end it.
    IKXCmdUsbHid* pChannel = nullptr;
    std::wstring primaryPath;
    // A null slot means nothing is held for that type. The slots are untyped, so each type must be
    // read back with the interface it was stored under; ObjectGet, ObjectEnd and ControlGet have
    // to agree on that.
    void* objects[kInterfaceTypes] = {};
    // Handles from successful downloads, at most 64. DestroyEffect leaves its handle in the list
    // on purpose of the lookup only: later calls may pick it again. The list empties when the
    // force-feedback object ends.
    std::vector<uint32_t> effectHandles;
};

// Lives as long as the process. Only waitedMs is reset at the start of an input; the object slots
// are emptied at its end by DeviceSettle, and the devices, paths and event stay.
struct Session {
    Device wheel;
    Device pedals;
    std::wstring extendedPath;
    void* hEvent = nullptr;
    uint32_t waitedMs = 0; // what this input's calls have waited for the wheel
};
Session g_session;

// The HUD object for OnHudPageChanged, which takes no arguments and so needs a global. It is
// atomic because the callback runs on the input thread while ObjectGet and ObjectEnd change it
// from the fuzzing thread.
std::atomic<IKXCmdWheelTelemetry*> g_hud{nullptr};

// Does nothing; it only gives the tuning menu a valid function to call back.
void OnTuningMenuChanged() {}

// As an application does: look at the new subscriptions.
void OnHudPageChanged()
{
    HUD_SUBSCRIBEDPARAMETER records[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
    // The pointer is null before the first HUD object and again once ObjectEnd has begun to end
    // it; the callback then does nothing.
    if (IKXCmdWheelTelemetry* pHud = g_hud.load())
        pHud->SubscribedParamsGet(records, KX_HUD_SUBSCRIBED_PARAMS_MAX);
}

// Whether one more call that waits that long for the wheel fits this input.
bool WaitAllowed(uint32_t ms)
{
    // A refused call costs nothing, so shorter ones may still fit. After one wait of 25 ms, a
    // second would make 50 and is refused, but three of 5 ms bring the sum to exactly 40 and pass.
    // A wait of 0 always fits, as the sum never exceeds the limit.
    if (g_session.waitedMs + ms > kWaitBudgetMs)
        return false;
    g_session.waitedMs += ms;
    return true;
}

// --- arguments ---------------------------------------------------------------

int32_t IndexRead(KXFuzzInput& in)
{
    // Two of the six choices give 0 to 39, a range small enough to hit real items as well as the
    // places just past them. The rest give -1, the two ends of the type or any value. Once the
    // input has run out, the choice is 0 and the index is -1.
    switch (in.Below(6)) {
    case 0:
        return -1;
    case 1:
    case 2:
        return static_cast<int32_t>(in.Below(40));
    case 3:
        return INT_MIN;
    case 4:
        return INT_MAX;
    default:
        return in.I32();
    }
}

// Serves for intensities and for single colour components alike, so the list steps over 100 and
// over 255 as well as below 0. With the input used up, Bool is false and the result is 0.
int32_t PercentRead(KXFuzzInput& in)
{
    const int32_t values[] = {0, 1, 50, 100, 101, -1, 255, 256, INT_MIN, INT_MAX};
    return in.Bool() ? in.Pick(values) : in.I32();
}

// Several entries sit in pairs on both sides of a boundary, such as 10000 and 10001, 65535 and
// 65536, or 0x7FFFFFFF and 0x80000000, so that a check that is off by one or a narrowing to 16
// bits gets exercised.
uint32_t U32Read(KXFuzzInput& in)
{
    const uint32_t values[] = {0, 1, 2, 90, 900, 10000, 10001, 65535, 65536, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    return in.Bool() ? in.Pick(values) : in.U32();
}

struct Rgb {
    int32_t red;
    int32_t green;
    int32_t blue;
};

// Reads the components in separate statements because C++ does not fix the order in which function
// arguments are evaluated. Three reads inside one argument list could give the same input
// different colours under different compilers.
Rgb RgbRead(KXFuzzInput& in)
{
    Rgb rgb;
    rgb.red = PercentRead(in);
    rgb.green = PercentRead(in);
    rgb.blue = PercentRead(in);
    return rgb;
}

// Picks characters at the edges of the digit and letter ranges and around 0x7F and 0xFF, or any
// 16-bit value. That value can be 0, which ends a text early for a callee that takes it through
// c_str().
wchar_t CharRead(KXFuzzInput& in)
{
    const wchar_t chars[] = {L'0', L'9', L'A', L'Z', L'a', L'z', L' ', L'-', L'.', L'[', L']', L'_',
                             L'\x7F', L'\x80', L'\xB0', L'\xFF', L'\x100', L'\xFFFF'};
    return in.Bool() ? in.Pick(chars) : static_cast<wchar_t>(in.U16());
}

std::wstring TextRead(KXFuzzInput& in)
{
    // Gives 0 to 11 characters. The length is read first, so an input that ends inside the text
    // still yields the full length, filled up with zero characters.
    std::wstring text;
    const uint32_t length = in.Below(12);
    for (uint32_t i = 0; i < length; ++i)
        text += CharRead(in);
    return text;
}

// An event of the application's, none, or the invalid-handle value.
void* EventRead(KXFuzzInput& in)
{
    switch (in.Below(3)) {
    case 0:
        return g_session.hEvent;
    case 1:
        return nullptr;
    default:
        return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    }
}

// --- objects ------------------------------------------------------------------

template <typename T>
T* ObjectGet(Device& device, uint32_t interfaceType)
{
    // A reference into the array, so assigning to it below is what keeps the object for later
    // calls and for ObjectEnd.
    void*& slot = device.objects[interfaceType];
    // One object per type is held at a time. Querying again while one is held would overwrite the
    // slot, and the earlier object would never be ended.
    if (slot != nullptr)
        return static_cast<T*>(slot);
    // A failed query leaves the slot null: the caller gets null and must test for it, and the next
    // call for this type asks the device again.
    if (T* pObject = KXFuzz::Query<T>(device.pDevice, interfaceType))
        slot = pObject;
    // Reached only when the slot was empty on entry, so the callback is subscribed once per new
    // object. The global is stored before subscribing, so a callback that comes at once already
    // finds its object.
    if (interfaceType == KX_INTERFACETYPE_WHEEL_HUD && slot != nullptr) {
        auto* pHud = static_cast<IKXCmdWheelTelemetry*>(slot);
        g_hud.store(pHud);
        pHud->ParamsChangedEventSubscribe(OnHudPageChanged);
    }
    if (interfaceType == KX_INTERFACETYPE_WHEEL_TUNING_MENU && slot != nullptr)
        static_cast<IKXCmdWheelTuningMenu*>(slot)->DataChangeEventSubscribe(OnTuningMenuChanged);
    return static_cast<T*>(slot);
}

// Ends the object in a slot through the call its interface has for that, and does nothing on an
// empty slot. CallDevice can therefore name any slot at random, and DeviceSettle can walk through
// all types without knowing which were used.
void ObjectEnd(Device& device, uint32_t interfaceType)
{
    void*& slot = device.objects[interfaceType];
    if (slot == nullptr)
        return;
    switch (interfaceType) {
    case KX_INTERFACETYPE_FORCE_FEEDBACK:
        static_cast<IKXCmdForceFeedback*>(slot)->Destroy();
        // The handles came from the object just destroyed. Without this, EffectHandleRead would go
        // on offering them as current ones to the next force-feedback object.
        device.effectHandles.clear();
        break;
    case KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER:
        static_cast<IKXCmdForceFeedbackTransducer*>(slot)->Destroy();
        break;
    case KX_INTERFACETYPE_WHEEL:
        static_cast<IKXCmdWheel*>(slot)->Destroy();
        break;
    case KX_INTERFACETYPE_WHEEL_TUNING_MENU:
        static_cast<IKXCmdWheelTuningMenu*>(slot)->Destroy();
        break;
    case KX_INTERFACETYPE_WHEEL_HUD:
        // Cleared before Destroy, so a callback that loads the pointer from here on gets null
        // instead of an object that is being destroyed.
        g_hud.store(nullptr);
        static_cast<IKXCmdWheelTelemetry*>(slot)->Destroy();
        break;
    default: // every LED, display and motor object
        // The slot holds the address as void, so this cast is right only while IKXCmdControlBase
        // lies at the start of each of these objects.
        static_cast<IKXCmdControlBase*>(slot)->Release();
        break;
    }
    // Lets the next ObjectGet for this type query a new object instead of returning the ended one.
    slot = nullptr;
}

// True for types 1 to 11, the tuning menu and the HUD: those that are kept in a slot and must be
// ended. A type added here also needs the right case in ObjectEnd and a place in DeviceSettle's
// order. Type 0 and types 12 to 15 are false and go straight to QueryInterface in CallQuery.
bool IsOwnedObject(uint32_t interfaceType)
{
    return interfaceType >= 1 && interfaceType <= 11 ? true
                                                      : interfaceType == KX_INTERFACETYPE_WHEEL_TUNING_MENU ||
                                                            interfaceType == KX_INTERFACETYPE_WHEEL_HUD;
}

// The LED, display and motor objects, by a number read from the input.
IKXCmdControlBase* ControlGet(Device& device, KXFuzzInput& in)
{
    const uint32_t types[] = {3, 4, 5, 6, 7, 8, 9, 10};
    const uint32_t type = in.Pick(types);
    // Each type is fetched with the same interface the specialised call functions use for its
    // slot, so whichever function queries first, the others can read the slot back. The common
    // base is what CallControl works on.
    switch (type) {
    case 3:
    case 4:
        return ObjectGet<IKXCmdRumbleMotors>(device, type);
    case 5:
        return ObjectGet<IKXCmdLedSevenSegmentDisplayThreeDigits>(device, type);
    case 6:
        return ObjectGet<IKXCmdOLEDDisplay>(device, type);
    case 7:
    case 9:
        return ObjectGet<IKXCmdLedRevs>(device, type);
    case 8:
        return ObjectGet<IKXCmdLedFlag>(device, type);
    default:
        return ObjectGet<IKXCmdLedRingOfLight>(device, type);
    }
}

// --- calls --------------------------------------------------------------------

void CallQuery(Device& device, KXFuzzInput& in)
{
    // Remainder 1 passes an out pointer that is already set, 2 passes none, and 0 makes a proper
    // query. The type is read before the choice, so all three take the same bytes from the input.
    const uint8_t form = in.U8();
    const uint8_t typeByte = in.U8();
    // Small bytes are the type itself, which covers every slot and the unknown types 18 to 23. A
    // byte of 24 or more is dropped and the type comes from the next four: 5 asks for type 5,
    // while 0x30 is followed by any 32-bit type.
    const uint32_t type = typeByte < 24 ? typeByte : in.U32();
    if (form % 3 == 1) {
        void* pHeld = &device; // not null: refused before anything is looked at
        device.pDevice->QueryInterface(type, &pHeld);
        return;
    }
    if (form % 3 == 2) {
        device.pDevice->QueryInterface(type, nullptr);
        return;
    }
    // Goes through the slot so that DeviceSettle finds and ends the object. A direct query would
    // leave nobody holding the pointer. No particular interface is needed here, hence void.
    if (type < kInterfaceTypes && IsOwnedObject(type)) {
        ObjectGet<void>(device, type);
        return;
    }
    void* pInterface = nullptr;
    device.pDevice->QueryInterface(type, &pInterface); // the channel, the store, the sub-interface, unknown types
}

void CallDevice(Device& device, KXFuzzInput& in)
{
    switch (in.Below(5)) {
    case 0: {
        KX_DEVICE_INFO info;
        device.pDevice->GetDeviceInfo(in.Bool() ? &info : nullptr);
        return;
    }
    case 1: {
        uint32_t caps = 0;
        device.pDevice->GetDeviceCaps(in.Bool() ? &caps : nullptr);
        return;
    }
    case 2:
        device.pDevice->SubscribeDeviceSettingsChanged(EventRead(in));
        return;
    case 3:
        // Ends an object in the middle of an input, so that later calls meet a newly queried one.
        // Slots that are empty or belong to no owned type make this do nothing.
        ObjectEnd(device, in.Below(kInterfaceTypes));
        return;
    default:
        // Moves the manual clock by up to 65535 ms. This is not counted against kWaitBudgetMs,
        // which covers only waits for the wheel.
        KXSim::ClockAdvance(in.U16());
        return;
    }
}

void CallEnumerator(Device& device, KXFuzzInput& in)
{
    KXDeviceEnumerator::GetCountDevices();
    IKXDevice* pFound = nullptr;
    switch (in.Below(4)) {
    case 0: {
        int32_t status = 0;
        // Read in its own statement so that the index comes from the input before the choice of
        // the status pointer.
        const int32_t index = IndexRead(in);
        pFound = KXDeviceEnumerator::EnumerateInstance(index, in.Bool() ? &status : nullptr);
        break;
    }
    case 1:
        pFound = KXDeviceEnumerator::EnumerateInstance(device.primaryPath.c_str());
        break;
    case 2:
        pFound = KXDeviceEnumerator::EnumerateInstance(nullptr);
        break;
    default:
        // Appends 0 to 11 characters to the device's own path, so an empty text gives the exact
        // path. The temporary string lives until the call returns, which keeps the pointer valid
        // for its duration.
        pFound = KXDeviceEnumerator::EnumerateInstance((device.primaryPath + TextRead(in)).c_str());
        break;
    }
    // Matches each successful lookup with one Release, whichever form found the device, so that
    // inputs do not pile up references.
    if (pFound != nullptr)
        pFound->Release();
}

// Fills the caller's effect and points it at the caller's envelope and params. Both must outlive
// the download and stay unmoved until then, which is why they are passed in rather than made here.
void EffectRecordRead(KXFuzzInput& in, KX_FFB_EFFECT& effect, KX_FFB_ENVELOPE& envelope, std::vector<uint8_t>& params,
                      uint32_t effectId)
{
    const uint32_t durations[] = {0, 1, 1000, 50000, 1000000, KX_FFB_INFINITE};
    effect.dwDuration = in.Bool() ? in.Pick(durations) : in.U32();
    // The remainder keeps a start delay at 99999 or less; the duration above has no such limit.
    effect.dwStartDelay = in.Bool() ? 0 : in.U32() % 100000;
    effect.dwGain = U32Read(in);
    effect.dwDirectionType = in.Below(3);
    effect.lDirection[0] = in.I32();
    effect.lDirection[1] = in.I32();
    envelope.dwAttackLevel = U32Read(in);
    envelope.dwAttackTime = U32Read(in);
    envelope.dwFadeLevel = U32Read(in);
    envelope.dwFadeTime = U32Read(in);
    effect.pEnvelope = in.Bool() ? &envelope : nullptr;
    // The record's own size for the id, another record's size, or any.
    const uint32_t sizes[] = {0, 4, 8, 16, 24, 32};
    // Effect 0 has 4 bytes of parameters, effect 1 has 8, effects 2 to 6 have 16, and the rest, up
    // to 12 from CallForceFeedback, have 24.
    const uint32_t ownSize = effectId == 0 ? 4 : effectId == 1 ? 8 : effectId <= 6 ? 16 : 24;
    // One flag chooses the matching size; otherwise a second one chooses between a size from the
    // list and any from 0 to 255.
    const uint32_t size = in.Bool() ? ownSize : in.Bool() ? in.Pick(sizes) : in.U8();
    params = in.Bytes(size);
    // Near the end of the input fewer bytes may come back than were asked for. Filling up with
    // zeros keeps the vector as long as the size the record states.
    params.resize(size, 0);
    // Set from the size and not from the pointer, so the record can state a size above 0 while the
    // pointer chosen below is null.
    effect.TypeSpecificParamsSize = size;
    // The record is exactly as large as it says, so reading past it shows.
    effect.pTypeSpecificParams = in.Below(8) == 0 || params.empty() ? nullptr : params.data();
}

uint32_t EffectHandleRead(Device& device, KXFuzzInput& in)
{
    // One byte chooses a held handle, a made-up one or any value. With three handles held, 1 gives
    // the second, 5 gives 0x4716, and 0x90 takes the next four bytes as the handle. As at most 64
    // are held, bytes 0x40 to 0x7F always give made-up ones.
    const uint8_t pick = in.U8();
    if (pick < device.effectHandles.size())
        return device.effectHandles[pick];
    return pick < 0x80 ? 0x4711u + pick : in.U32();
}

void CallForceFeedback(Device& device, KXFuzzInput& in)
{
    auto* pFfb = ObjectGet<IKXCmdForceFeedback>(device, KX_INTERFACETYPE_FORCE_FEEDBACK);
    if (pFfb == nullptr)
        return;
    switch (in.Below(8)) {
    case 0: {
        const uint32_t effectId = in.Below(13);
        KX_FFB_EFFECT effect{};
        KX_FFB_ENVELOPE envelope{};
        std::vector<uint8_t> params;
        EffectRecordRead(in, effect, envelope, params, effectId);
        const uint32_t flagSets[] = {0x1F, 0x1F | KX_DL_START, KX_DL_UPDATE_ONLY | 0x1F, KX_DL_UPDATE_ONLY | KX_DL_START,
                                     KX_DL_VALIDATE, KX_DL_TYPESPECIFICPARAMS, KX_DL_START};
        const uint32_t flags = in.Bool() ? in.Pick(flagSets) : in.U32();
        // For an update this names the effect to change. For a new effect it is only the starting
        // content of the variable that the download is given to write to.
        uint32_t handle = EffectHandleRead(device, in);
        const bool bUpdate = (flags & KX_DL_UPDATE_ONLY) != 0;
        const bool bHasRecord = in.Below(8) != 0;
        uint32_t* pHandle = in.Below(16) == 0 ? nullptr : &handle;
        // The download is the first operand, so it always runs; the other tests only decide
        // whether its handle is kept. Updates and validations are left out because they are not
        // meant to add an effect, and the size limit keeps the list at 64.
        if (pFfb->DownloadEffect(effectId, pHandle, bHasRecord ? &effect : nullptr, flags) == 0 && !bUpdate &&
            (flags & KX_DL_VALIDATE) == 0 && device.effectHandles.size() < 0x40)
            device.effectHandles.push_back(handle);
        return;
    }
    case 1: {
        const uint32_t handle = EffectHandleRead(device, in);
        const uint32_t counts[] = {0, 1, 2, KX_FFB_INFINITE};
        const uint32_t flags = in.U8() & 3;
        pFfb->StartEffect(handle, flags, in.Bool() ? in.Pick(counts) : in.U32());
        return;
    }
    case 2:
        pFfb->StopEffect(EffectHandleRead(device, in));
        return;
    case 3:
        // The handle stays in the list, so a later call can start, stop, update or destroy an
        // effect that is already gone.
        pFfb->DestroyEffect(EffectHandleRead(device, in));
        return;
    case 4:
        pFfb->SetForceFeedbackGain(U32Read(in));
        return;
    case 5:
        pFfb->SendForceFeedbackCommand(in.Bool() ? in.Below(3) : in.U32());
        return;
    case 6: {
        uint32_t state = 0;
        pFfb->GetForceFeedbackState(in.Below(8) == 0 ? nullptr : &state);
        return;
    }
    default: {
        uint32_t status = 0;
        const uint32_t handle = EffectHandleRead(device, in);
        pFfb->GetEffectStatus(handle, in.Below(8) == 0 ? nullptr : &status);
        return;
    }
    }
}

void CallTransducer(Device& device, KXFuzzInput& in)
{
    auto* pTransducer = ObjectGet<IKXCmdForceFeedbackTransducer>(device, KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER);
    if (pTransducer == nullptr)
        return;
    switch (in.Below(3)) {
    case 0: {
        const int32_t ids[] = {0, 1, 2, 3, 4, -1};
        const int32_t id = in.Bool() ? in.Pick(ids) : in.I32();
        KX_TD_EFFECT effect{};
        effect.wIntensity = in.U16();
        effect.wFrequency = in.U16();
        effect.dwDuration = U32Read(in);
        // Settled before the call because the flags are read inside the argument list, and the two
        // reads must keep their order.
        const bool bHasRecord = in.Below(8) != 0;
        pTransducer->DownloadEffect(id, bHasRecord ? &effect : nullptr, in.U32());
        return;
    }
    case 1:
        pTransducer->StartEffect();
        return;
    default:
        pTransducer->StopEffect();
        return;
    }
}

void CallControl(Device& device, KXFuzzInput& in)
{
    IKXCmdControlBase* pControl = ControlGet(device, in);
    if (pControl == nullptr)
        return;
    switch (in.Below(4)) {
    case 0:
        pControl->ItemCountGet();
        return;
    case 1:
        pControl->ItemSetOn(IndexRead(in));
        return;
    case 2:
        pControl->ItemSetOff(IndexRead(in));
        return;
    default:
        // The only explicit submit in the harness. What CallLeds, CallDisplays and CallMotors set
        // stays in the held object, and a later call of this kind on the same type submits it.
        pControl->SubmitToDevice();
        return;
    }
}

void CallLeds(Device& device, KXFuzzInput& in)
{
    const uint32_t types[] = {KX_INTERFACETYPE_LED_REVS_WHEEL_RIM, KX_INTERFACETYPE_LED_REVS_WHEEL_BASE,
                              KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM, KX_INTERFACETYPE_LED_RING_OF_LIGHT};
    const uint32_t type = in.Pick(types);
    // This and the index are read for every LED type, even where the ring of light has no use for
    // the call number, so the start of the arguments has one layout.
    const uint32_t call = in.Below(4);
    const int32_t index = IndexRead(in);
    const int32_t colors[] = {KX_LED_COLOR_RED, KX_LED_COLOR_GREEN, KX_LED_COLOR_WHITE, KX_LED_COLOR_BLACK, 0x123456, -1};
    if (type == KX_INTERFACETYPE_LED_RING_OF_LIGHT) {
        if (auto* pRing = ObjectGet<IKXCmdLedRingOfLight>(device, type)) {
            const Rgb rgb = RgbRead(in);
            pRing->ItemSetColor(index, rgb.red, rgb.green, rgb.blue);
        }
        return;
    }
    if (type == KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM) {
        auto* pFlag = ObjectGet<IKXCmdLedFlag>(device, type);
        if (pFlag == nullptr)
            return;
        // The flag LEDs have two colour calls here, so the four call numbers fold onto them: 0 and
        // 2 take a packed colour with an intensity, 1 and 3 take three components.
        if (call % 2 == 0) {
            const int32_t color = in.Bool() ? in.Pick(colors) : in.I32();
            pFlag->ItemSetColor(index, color, PercentRead(in));
        } else {
            const Rgb rgb = RgbRead(in);
            pFlag->ItemSetColor(index, rgb.red, rgb.green, rgb.blue);
        }
        return;
    }
    auto* pRevs = ObjectGet<IKXCmdLedRevs>(device, type);
    if (pRevs == nullptr)
        return;
    switch (call) {
    case 0: {
        const int32_t color = in.Bool() ? in.Pick(colors) : in.I32();
        pRevs->ItemSetColor(index, color, PercentRead(in));
        return;
    }
    case 1: {
        const Rgb rgb = RgbRead(in);
        pRevs->ItemSetColor(index, rgb.red, rgb.green, rgb.blue);
        return;
    }
    case 2:
        pRevs->RimToBaseRevLedsMirrorEnable(in.Bool());
        return;
    default:
        pRevs->RimWhiteLEDSet(in.Bool());
        return;
    }
}

void CallDisplays(Device& device, KXFuzzInput& in)
{
    const bool bOled = in.Bool();
    // Read before the display is chosen, so it uses up input even for calls that take no digit.
    const int32_t digit = IndexRead(in);
    if (bOled) {
        auto* pOled = ObjectGet<IKXCmdOLEDDisplay>(device, KX_INTERFACETYPE_OLED_DISPLAY);
        if (pOled == nullptr)
            return;
        switch (in.Below(3)) {
        case 0:
            pOled->DigitSetChar(digit, CharRead(in));
            return;
        case 1: {
            // The text is read before the choice of a null pointer, so both outcomes use the same
            // bytes, and the string outlives the call that gets its pointer.
            const std::wstring text = TextRead(in);
            pOled->DisplaySetText(in.Below(8) == 0 ? nullptr : text.c_str());
            return;
        }
        default:
            pOled->DisplaySetMode(in.Bool());
            return;
        }
    }
    auto* pDigits = ObjectGet<IKXCmdLedSevenSegmentDisplayThreeDigits>(device, KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY);
    if (pDigits == nullptr)
        return;
    switch (in.Below(7)) {
    case 0:
        pDigits->DigitCountGet();
        return;
    case 1: {
        // One byte carries all eight segment arguments, lowest bit first: 0x81 sets the first and
        // the last and leaves the six between them off.
        const uint8_t s = in.U8();
        pDigits->DigitSetSegments(digit, s & 1, s & 2, s & 4, s & 8, s & 16, s & 32, s & 64, s & 128);
        return;
    }
    case 2: {
        const int32_t value = IndexRead(in);
        pDigits->DigitSetValue(digit, value, in.Bool());
        return;
    }
    case 3:
        pDigits->DigitSetOff(digit);
        return;
    case 4: {
        // The values step over the limits of three places: 999 fits and 1000 does not, and with
        // its sign -99 fits while -100 needs four.
        const int32_t numbers[] = {-1000, -999, -100, -99, -10, -1, 0, 1, 9, 10, 99, 100, 888, 999, 1000, INT_MIN};
        pDigits->DisplaySetNumber(in.Bool() ? in.Pick(numbers) : in.I32());
        return;
    }
    case 5:
        pDigits->DigitSetChar(digit, CharRead(in));
        return;
    default: {
        const std::wstring text = TextRead(in);
        pDigits->DisplaySetText(in.Below(8) == 0 ? nullptr : text.c_str());
        return;
    }
    }
}

void CallMotors(Device& device, KXFuzzInput& in)
{
    // Either motor type may be asked of either device. Where the device hands out no such object,
    // ObjectGet returns null and the call ends there.
    const uint32_t type = in.Bool() ? KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL : KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS;
    auto* pMotors = ObjectGet<IKXCmdRumbleMotors>(device, type);
    if (pMotors == nullptr)
        return;
    if (in.Bool()) {
        const int32_t index = IndexRead(in);
        pMotors->ItemSetVibration(index, PercentRead(in));
    } else
        pMotors->GytViaWheelBaseRumbleEnable(in.Bool());
}

void CallWheel(Device& device, KXFuzzInput& in)
{
    auto* pWheel = ObjectGet<IKXCmdWheel>(device, KX_INTERFACETYPE_WHEEL);
    if (pWheel == nullptr)
        return;
    switch (in.Below(5)) {
    case 0: {
        // The angles lie on and beside plain values, below zero, and at or past the end of 16
        // bits: 65535 still fits there, 70000 would be cut to 4464.
        const int32_t angles[] = {-5, 0, 45, 89, 90, 540, 900, 1080, 65535, 70000, INT_MIN, INT_MAX};
        pWheel->SetWheelAngle(in.Bool() ? in.Pick(angles) : in.I32());
        return;
    }
    case 1:
        pWheel->SetAutocenter(in.U8());
        return;
    case 2:
        pWheel->IsAutocenter();
        return;
    case 3:
        pWheel->SetMpsFunction(U32Read(in));
        return;
    default:
        pWheel->MpsFunctionGet();
        return;
    }
}

void CallChannel(Device& device, KXFuzzInput& in)
{
    IKXCmdUsbHid* pChannel = device.pChannel;
    const uint8_t firstBytes[] = {0x00, 0xFF, 0x01, 0x05};
    switch (in.Below(3)) {
    case 0: {
        _KX_HID_COMMAND record;
        // The payload may be shorter than the record, so the rest must hold defined zeros and not
        // whatever was on the stack.
        std::memset(&record, 0, sizeof(record));
        record.ReportId = in.Bool() ? in.Pick(firstBytes) : in.U8();
        // At most 63 bytes. The copy below has no check of its own, so record.u.Raw must be at
        // least that long.
        const std::vector<uint8_t> payload = in.Bytes(in.Below(64));
        std::copy(payload.begin(), payload.end(), record.u.Raw);
        pChannel->HidSendCommand(in.Below(16) == 0 ? nullptr : &record);
        return;
    }
    case 1: {
        // The buffer is exactly as long as the length given, so ASan sees a
        // read past it (a primary report is 8 bytes on the wire).
        const uint32_t lengths[] = {0, 1, 7, 8, 9, 63, 64, 65, 200};
        const uint32_t length = in.Pick(lengths);
        std::vector<uint8_t> buffer = in.Bytes(length);
        // For length 0 one byte is kept, so that writing buffer[0] is valid and data() is not
        // null. The call is still told 0.
        buffer.resize(length == 0 ? 1 : length, 0);
        buffer[0] = in.Bool() ? in.Pick(firstBytes) : in.U8();
        uint32_t written = 0;
        pChannel->Write(in.Below(16) == 0 ? nullptr : buffer.data(), length, in.Bool() ? &written : nullptr, nullptr);
        return;
    }
    default: {
        void* pOut = nullptr;
        const int32_t type = in.I32();
        // The address of the Device record is passed to both calls, so the release names either
        // the same pointer as the query or null.
        pChannel->SubInterfaceQuery(type, &device, in.Bool() ? &pOut : nullptr);
        pChannel->SubInterfaceRelease(in.Bool() ? &device : nullptr);
        return;
    }
    }
}

void CallStore(Device& device, KXFuzzInput& in)
{
    // Queried on every call and kept in no slot, so ObjectEnd never reaches it.
    auto* pStore = KXFuzz::Query<IKXCmdWheelConfig>(device.pDevice, KX_INTERFACETYPE_WHEEL_CONFIG);
    if (pStore == nullptr)
        return;
    uint32_t values[3] = {};
    // Bits 0 to 2 each turn one out pointer into null, which gives all eight combinations: 5
    // leaves only the second value to be filled.
    const uint8_t nulls = in.U8();
    switch (in.Below(6)) {
    case 0:
        pStore->SettingsGet(nulls & 1 ? nullptr : &values[0], nulls & 2 ? nullptr : &values[1],
                            nulls & 4 ? nullptr : &values[2]);
        return;
    case 1:
        pStore->SettingFirmwareVersionsGet(nulls & 1 ? nullptr : &values[0], nulls & 2 ? nullptr : &values[1],
                                           nulls & 4 ? nullptr : &values[2]);
        return;
    case 2:
        // The setter comes first, so the getters after it run on a store that has just been
        // changed.
        pStore->SettingAutoCenterSet(in.U8());
        pStore->SettingAutoCenterGet();
        pStore->SettingCompR8ModeGet(in.I32());
        pStore->RimTypeGet(in.I32());
        pStore->InitialWheelRotationGet();
        pStore->SettingWheelRotationGet();
        pStore->SettingMpsFunctionGet();
        pStore->ReservedValueGet();
        pStore->ReservedFlagGet();
        return;
    case 3:
        pStore->RegistryHardwareNotifySubscribe(EventRead(in));
        return;
    case 4:
        // When the budget refuses the call, its argument is not read either, and the next call
        // number comes from those bytes.
        if (WaitAllowed(2))
            pStore->IsButtonModuleConnected(in.I32());
        return;
    default:
        pStore->ConfigCommandSend();
        return;
    }
}

void CallTuningMenu(Device& device, KXFuzzInput& in)
{
    const uint32_t call = in.Below(6);
    // Reading and selecting wait for one answer of the wheel, setting for five.
    const uint32_t waitMs = call == 1 ? 25 : call == 0 || call == 4 ? 5 : 0;
    if (!WaitAllowed(waitMs))
        return;
    auto* pMenu = ObjectGet<IKXCmdWheelTuningMenu>(device, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
    if (pMenu == nullptr)
        return;
    tm_data record;
    const std::vector<uint8_t> bytes = in.Bytes(sizeof(record.Raw));
    // The copy returns the place where it stopped, and the fill clears from there to the end, so a
    // short input still gives a fully defined record.
    std::fill(std::copy(bytes.begin(), bytes.end(), record.Raw), std::end(record.Raw), 0);
    const bool bNull = in.Below(8) == 0;
    switch (call) {
    case 0:
        pMenu->DataReportRead(bNull ? nullptr : &record);
        return;
    case 1:
        pMenu->DataSet(bNull ? nullptr : &record);
        return;
    case 2:
        pMenu->DataSave();
        return;
    case 3:
        pMenu->DataReset();
        return;
    case 4:
        pMenu->UserSetupSet(IndexRead(in));
        return;
    default:
        // ObjectGet subscribes only when it queries a new object, so a null given here stays until
        // another call like this one or until the menu is ended and queried again.
        pMenu->DataChangeEventSubscribe(bNull ? nullptr : OnTuningMenuChanged);
        return;
    }
}

void CallHud(Device& device, KXFuzzInput& in)
{
    auto* pHud = ObjectGet<IKXCmdWheelTelemetry>(device, KX_INTERFACETYPE_WHEEL_HUD);
    if (pHud == nullptr)
        return;
    const int32_t params[] = {0, 1, 4, 5, 70, 77, 501, 505, 1007, 1008, 1009, -1};
    // Read for every HUD call, including those that take no parameter, so the call number always
    // follows it.
    const int32_t paramId = in.Bool() ? in.Pick(params) : in.I32();
    switch (in.Below(9)) {
    case 0:
        pHud->TelemetryEnableSet(in.Bool());
        pHud->TelemetryEnableGet();
        return;
    case 1: {
        // The records are exactly as many as the count given.
        const uint16_t count = in.Bool() ? static_cast<uint16_t>(in.Below(20)) : in.U16();
        // A count of 0 still gets one record, so the pointer is valid and the call differs from
        // the null case.
        std::vector<HUD_SUBSCRIBEDPARAMETER> records(count == 0 ? 1 : count);
        pHud->SubscribedParamsGet(in.Below(8) == 0 ? nullptr : records.data(), count);
        return;
    }
    case 2:
        pHud->ParamsChangedEventSubscribe(in.Below(8) == 0 ? nullptr : OnHudPageChanged);
        return;
    case 3: {
        // Gives -1 to 25, which covers small indexes and the one just below zero.
        const int32_t nearIndex = static_cast<int32_t>(in.Below(27)) - 1;
        const int32_t unitIndex = in.Bool() ? nearIndex : in.I32();
        const int32_t unitValue = in.I32();
        pHud->ParameterUnitSet(paramId, unitIndex, unitValue, in.Bool());
        return;
    }
    case 4:
        pHud->UnitsSend();
        return;
    case 5: {
        // The type of this variable selects the ParameterSet overload: float here, a 32-bit
        // integer in the next case. It is read before the flag to keep the input order fixed.
        const float value = in.Float();
        pHud->ParameterSet(paramId, value, in.Bool());
        return;
    }
    case 6: {
        const int32_t value = in.I32();
        pHud->ParameterSet(paramId, value, in.Bool());
        return;
    }
    case 7:
        pHud->ParametersSend();
        return;
    default:
        pHud->ReportMode4Send(in.I32());
        return;
    }
}

// The wheel's displays send their subscriptions, as after a page change.
void CallDisplaysSubscribe(Device&, KXFuzzInput&)
{
    // Reads no arguments and acts on the simulated wheel even when the call number names the
    // pedals.
    KXSim::HudSubscriptionsSend(g_session.extendedPath);
}

using Call = void (*)(Device&, KXFuzzInput&);
// The position in this table is part of the input format: moving or inserting an entry changes
// what saved inputs do. The low seven bits are taken modulo the 15 entries, so 0x10 runs
// CallDevice on the wheel and 0x83 runs CallForceFeedback on the pedals.
const Call kCalls[] = {CallQuery,    CallDevice, CallEnumerator, CallForceFeedback, CallTransducer,
                       CallControl,  CallLeds,   CallDisplays,   CallMotors,        CallWheel,
                       CallChannel,  CallStore,  CallTuningMenu, CallHud,           CallDisplaysSubscribe};

// The index and the path must name the same device: calls go through the index's device, while
// DeviceSettle drains by the path.
Device DeviceOpen(int32_t index, const std::wstring& primaryPath)
{
    Device device;
    device.pDevice = KXFuzz::DeviceOpen(index);
    device.pChannel = KXFuzz::Query<IKXCmdUsbHid>(device.pDevice, KX_INTERFACETYPE_USB_HID);
    device.primaryPath = primaryPath;
    // Stops at startup, since CallChannel and DeviceSettle use the channel without testing it.
    if (device.pChannel == nullptr)
        KXFuzz::Fail("a rig device has no HID channel");
    return device;
}

// Ends what the input obtained, the HUD and the tuning menu first (their
// callbacks run on the input thread), and waits until every report they and
// the others queued has been written.
void DeviceSettle(Device& device)
{
    // Must hold every type IsOwnedObject accepts; one left out would survive into the next input
    // with its state. The drain comes after the loop because ending an object can itself queue
    // reports.
    const uint32_t order[] = {17, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (uint32_t type : order)
        ObjectEnd(device, type);
    KXFuzz::OutputDrain(device.pChannel, device.primaryPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KXFuzz::LogLevelNote("kxfuzz_api");
    // The rig is loaded into an emptied machine, and the registry value is set before the devices
    // are opened.
    KXSim::Reset();
    KXSim::LoadDefaultRig();
    // Rim type 10: an RGB rim, whose device information asks no button module.
    KXSim::RegSetDword(KXSim::HKLM, KXSim::DefaultRigWheelHardwareKey(), L"RimType", 9);
    g_session.pedals = DeviceOpen(0, KXSim::DefaultRigPedalsPath());
    g_session.wheel = DeviceOpen(1, KXSim::DefaultRigWheelPath());
    g_session.extendedPath = KXSim::DefaultRigWheelExtendedPath();
    g_session.hEvent = KXSim::EventCreate(true, false);
    // The input thread runs from the first tuning menu until the device goes.
    if (auto* pMenu = KXFuzz::Query<IKXCmdWheelTuningMenu>(g_session.wheel.pDevice, KX_INTERFACETYPE_WHEEL_TUNING_MENU))
        pMenu->Destroy();
    // Drops what the setup itself sent, so the first input starts with empty captures like those
    // after it.
    KXFuzz::CapturesClear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KXFuzzInput in(data, size);
    KXSim::ClockSetManual(kClockStartMs);
    g_session.waitedMs = 0;
    // Stops at the end of the input or at the call limit. A call that runs out halfway still
    // completes, with zeros for its missing arguments.
    for (size_t i = 0; i < kCallsMax && !in.Empty(); ++i) {
        const uint8_t call = in.U8();
        // A reference, so the objects and handles a call obtains stay in the session for the calls
        // that follow.
        Device& device = (call & 0x80) != 0 ? g_session.pedals : g_session.wheel;
        kCalls[(call & 0x7F) % (sizeof(kCalls) / sizeof(kCalls[0]))](device, in);
    }
    DeviceSettle(g_session.wheel);
    DeviceSettle(g_session.pedals);
    // Comes after both drains, as those still write reports; otherwise the captures would grow
    // from input to input.
    KXFuzz::CapturesClear();
    return 0;
}
