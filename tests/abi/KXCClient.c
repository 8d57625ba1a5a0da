/* The C client of kxsdk.dll (see KXCClient.h). */
#include "KXCClient.h"

#include <string.h>
#include <windows.h>

#include "KXCInterfaces.h"

/* These must match the exported functions exactly, since nothing checks the types of an address
   from GetProcAddress. */
typedef int32_t (*KXCGetCountDevices)(void);
typedef KXCDevice* (*KXCEnumerateInstance)(int32_t index, int32_t* pStatus);
typedef KXCDevice* (*KXCEnumerateInstanceByLink)(const wchar_t* symbolicLink);

/* Filled by KXCClientLoad and cleared by KXCClientUnload; the calls through them have no null
   check. */
static HMODULE g_hKit;
static KXCGetCountDevices g_pfnGetCountDevices;
static KXCEnumerateInstance g_pfnEnumerateInstance;
static KXCEnumerateInstanceByLink g_pfnEnumerateInstanceByLink;

/* Set by KXCClientWheelOpen. The interface functions below query this device, so a wheel must be
   open before they are called. */
static KXCDevice* g_pWheel;
static KXCForceFeedback* g_pForceFeedback;
static uint32_t g_dwEffectHandle;
static KXCLedRevs* g_pRevLeds;
static KXCLedFlag* g_pFlagLeds;
static KXCTelemetry* g_pHud;
/* Written on the input thread and read on the caller's, hence the interlocked access throughout. */
static volatile LONG g_lHudPageChanges;

/* GetProcAddress gives a plain address; a function pointer of the right type
 * is copied out of it. */
static void EntryPointGet(const char* name, void* pfnOut)
{
    FARPROC address = GetProcAddress(g_hKit, name);
    memcpy(pfnOut, &address, sizeof(address));
}

/* False can also mean that the library loaded but lacks an entry point. The module handle is then
   still held, and KXCClientUnload frees it. */
bool KXCClientLoad(const wchar_t* dllName)
{
    g_hKit = LoadLibraryW(dllName);
    if (g_hKit == NULL)
        return false;
    EntryPointGet("KXDeviceEnumerator_GetCountDevices", &g_pfnGetCountDevices);
    EntryPointGet("KXDeviceEnumerator_EnumerateInstance", &g_pfnEnumerateInstance);
    EntryPointGet("KXDeviceEnumerator_EnumerateInstanceByLink", &g_pfnEnumerateInstanceByLink);
    return g_pfnGetCountDevices != NULL && g_pfnEnumerateInstance != NULL && g_pfnEnumerateInstanceByLink != NULL;
}

/* Release the wheel and its interfaces first: their function tables belong to the library, and
   calls through them fail once it is unloaded. */
void KXCClientUnload(void)
{
    if (g_hKit != NULL)
        FreeLibrary(g_hKit);
    g_hKit = NULL;
    g_pfnGetCountDevices = NULL;
    g_pfnEnumerateInstance = NULL;
    g_pfnEnumerateInstanceByLink = NULL;
}

int32_t KXCClientDeviceCount(void)
{
    return g_pfnGetCountDevices();
}

static void DeviceInfoGet(KXCDevice* pDevice, KXC_DEVICE_INFO* pInfo)
{
    /* The call's result is not checked, so zeroing first gives the fields a defined value if
       nothing is filled in. */
    memset(pInfo, 0, sizeof(*pInfo));
    pDevice->lpVtbl->GetDeviceInfo(pDevice, pInfo);
}

/* Opens the device just long enough to copy its type and product id, then releases it. When no
   device comes back, the two outputs are left untouched. */
bool KXCClientDeviceProbe(int32_t index, int32_t* pStatus, int32_t* pDeviceType, uint16_t* pProductId)
{
    KXCDevice* pDevice = g_pfnEnumerateInstance(index, pStatus);
    if (pDevice == NULL)
        return false;
    KXC_DEVICE_INFO info;
    DeviceInfoGet(pDevice, &info);
    *pDeviceType = info.dwDeviceType;
    *pProductId = info.wProductId;
    pDevice->lpVtbl->Release(pDevice);
    return true;
}

bool KXCClientDeviceProbeByLink(const wchar_t* link, uint16_t* pProductId)
{
    KXCDevice* pDevice = g_pfnEnumerateInstanceByLink(link);
    if (pDevice == NULL)
        return false;
    KXC_DEVICE_INFO info;
    DeviceInfoGet(pDevice, &info);
    *pProductId = info.wProductId;
    pDevice->lpVtbl->Release(pDevice);
    return true;
}

/* Tries indexes from 0 until one is a wheel or gives no device. Each device passed over is
   released; the wheel's reference is kept in g_pWheel for KXCClientWheelClose. With the wheel at
   index 2, devices 0 and 1 are released and 2 is reported. */
bool KXCClientWheelOpen(int32_t* pIndex)
{
    for (int32_t index = 0;; ++index) {
        KXCDevice* pDevice = g_pfnEnumerateInstance(index, NULL);
        if (pDevice == NULL)
            return false;
        KXC_DEVICE_INFO info;
        DeviceInfoGet(pDevice, &info);
        if (info.dwDeviceType == KXC_DEVTYPE_WHEEL) {
            g_pWheel = pDevice;
            *pIndex = index;
            return true;
        }
        pDevice->lpVtbl->Release(pDevice);
    }
}

/* Clearing the pointer makes a second call harmless. */
void KXCClientWheelClose(void)
{
    if (g_pWheel != NULL)
        g_pWheel->lpVtbl->Release(g_pWheel);
    g_pWheel = NULL;
}

/* A query through slot 0 of the device; the out pointer must hold null. */
static bool InterfaceQuery(uint32_t interfaceType, void** ppInterface)
{
    *ppInterface = NULL;
    return g_pWheel->lpVtbl->QueryInterface(g_pWheel, interfaceType, ppInterface) == KXC_SUCCESS;
}

/* Creates and starts a constant force of endless duration in one call. The interface and effect
   handle stay in globals for the stop and destroy functions. */
bool KXCClientConstantForceStart(int32_t magnitude)
{
    void* pInterface = NULL;
    if (!InterfaceQuery(KXC_INTERFACETYPE_FORCE_FEEDBACK, &pInterface))
        return false;
    g_pForceFeedback = (KXCForceFeedback*)pInterface;
    KXC_FFB_CONSTANTFORCE force = {magnitude};
    KXC_FFB_EFFECT effect;
    memset(&effect, 0, sizeof(effect));
    effect.dwDuration = KXC_FFB_INFINITE;
    effect.dwGain = 10000;
    effect.lDirection[0] = 9000; /* a polar angle: along the wheel's axis */
    effect.TypeSpecificParamsSize = sizeof(force);
    /* Points to a local variable, which is valid only until this function returns. */
    effect.pTypeSpecificParams = &force;
    /* Names the effect fields that are filled in; KXC_DL_START also starts the effect with the
       download. */
    const uint32_t dwFlags = KXC_DL_DURATION | KXC_DL_GAIN | KXC_DL_DIRECTION | KXC_DL_TYPESPECIFICPARAMS | KXC_DL_START;
    return g_pForceFeedback->lpVtbl->DownloadEffect(g_pForceFeedback, KXC_EFFECTID_CONSTANTFORCE, &g_dwEffectHandle,
                                                    &effect, dwFlags) == KXC_SUCCESS;
}

/* Needs an earlier successful start, which supplied both the interface and the handle. */
bool KXCClientConstantForceStop(void)
{
    return g_pForceFeedback->lpVtbl->StopEffect(g_pForceFeedback, g_dwEffectHandle) == KXC_SUCCESS;
}

void KXCClientForceFeedbackDestroy(void)
{
    g_pForceFeedback->lpVtbl->Destroy(g_pForceFeedback);
    g_pForceFeedback = NULL;
}

bool KXCClientRevLedsSet(void)
{
    void* pInterface = NULL;
    if (!InterfaceQuery(KXC_INTERFACETYPE_LED_REVS_WHEEL_RIM, &pInterface))
        return false;
    g_pRevLeds = (KXCLedRevs*)pInterface;
    const KXCLedRevsVtbl* pSlots = g_pRevLeds->lpVtbl;
    /* The chain stops at the first failure, so colours are submitted only if there are nine LEDs
       and both setters succeeded. It covers the two ways of giving a colour: one packed value for
       LED 0 and three components for LED 4. */
    return pSlots->ItemCountGet(g_pRevLeds) == 9 && pSlots->ItemSetColor(g_pRevLeds, 0, 0xFF0000, 50) &&
           pSlots->ItemSetColorRgb(g_pRevLeds, 4, 0, 100, 0) && pSlots->SubmitToDevice(g_pRevLeds);
}

/* Must follow a successful query in KXCClientRevLedsSet, as the pointer is used unchecked. */
void KXCClientRevLedsRelease(void)
{
    g_pRevLeds->lpVtbl->Release(g_pRevLeds);
    g_pRevLeds = NULL;
}

bool KXCClientFlagLedsSet(void)
{
    void* pInterface = NULL;
    if (!InterfaceQuery(KXC_INTERFACETYPE_LED_FLAG_WHEEL_RIM, &pInterface))
        return false;
    g_pFlagLeds = (KXCLedFlag*)pInterface;
    const KXCLedFlagVtbl* pSlots = g_pFlagLeds->lpVtbl;
    /* The same sequence for six flag LEDs, setting 2 and 5 before submitting. */
    return pSlots->ItemCountGet(g_pFlagLeds) == 6 && pSlots->ItemSetColor(g_pFlagLeds, 2, 0x00FF00, 100) &&
           pSlots->ItemSetColorRgb(g_pFlagLeds, 5, 0, 0, 100) && pSlots->SubmitToDevice(g_pFlagLeds);
}

void KXCClientFlagLedsRelease(void)
{
    g_pFlagLeds->lpVtbl->Release(g_pFlagLeds);
    g_pFlagLeds = NULL;
}

/* Runs on the device's input thread. */
static void OnHudPageChanged(void)
{
    InterlockedIncrement(&g_lHudPageChanges);
}

bool KXCClientHudOpen(void)
{
    void* pInterface = NULL;
    if (!InterfaceQuery(KXC_INTERFACETYPE_WHEEL_HUD, &pInterface))
        return false;
    g_pHud = (KXCTelemetry*)pInterface;
    /* Reset before subscribing; doing it afterwards could wipe out a change already counted on the
       input thread. */
    InterlockedExchange(&g_lHudPageChanges, 0);
    return g_pHud->lpVtbl->ParamsChangedEventSubscribe(g_pHud, OnHudPageChanged);
}

int32_t KXCClientHudPageChanges(void)
{
    /* Exchanging 0 for 0 changes nothing, which makes this an atomic read of the counter. */
    return (int32_t)InterlockedCompareExchange(&g_lHudPageChanges, 0, 0);
}

bool KXCClientHudEnable(void)
{
    /* Succeeds only if the switch was accepted and the interface then reports itself enabled. */
    return g_pHud->lpVtbl->TelemetryEnableSet(g_pHud, true) && g_pHud->lpVtbl->TelemetryEnableGet(g_pHud);
}

bool KXCClientHudParameterSetFloat(int32_t paramId, float value, bool bSendNow)
{
    return g_pHud->lpVtbl->ParameterSetFloat(g_pHud, paramId, value, bSendNow);
}

bool KXCClientHudParameterSetInt(int32_t paramId, int32_t value, bool bSendNow)
{
    return g_pHud->lpVtbl->ParameterSetInt(g_pHud, paramId, value, bSendNow);
}

/* Call after KXCClientHudOpen obtained the interface; the HUD functions cannot be used again until
   it is reopened. */
void KXCClientHudDestroy(void)
{
    g_pHud->lpVtbl->Destroy(g_pHud);
    g_pHud = NULL;
}
