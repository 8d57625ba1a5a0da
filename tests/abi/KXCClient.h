/* A client of kxsdk.dll written in C: it loads the DLL by name, finds its
 * entry points by their C names and drives the wheel through the interfaces'
 * slot tables only. Each function is one step; a test runs them in turn and
 * looks at what reached the device after each. False when a call of the kit
 * failed. */
#ifndef KX_C_CLIENT_H
#define KX_C_CLIENT_H

#include <stdbool.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* LoadLibraryW and the three entry points. */
bool KXCClientLoad(const wchar_t* dllName);
void KXCClientUnload(void);

/* The enumerator's C functions as they answer. */
int32_t KXCClientDeviceCount(void);
/* The device at the index: its type and product id (GetDeviceInfo), then
 * released. False when there is none; *pStatus receives the status. */
bool KXCClientDeviceProbe(int32_t index, int32_t* pStatus, int32_t* pDeviceType, uint16_t* pProductId);
/* The same by device link. */
bool KXCClientDeviceProbeByLink(const wchar_t* link, uint16_t* pProductId);

/* The first wheel base, kept until KXCClientWheelClose; its index. */
bool KXCClientWheelOpen(int32_t* pIndex);
void KXCClientWheelClose(void);

/* Force feedback: a constant force of the magnitude, started with its
 * download; stopped; the object destroyed. */
bool KXCClientConstantForceStart(int32_t magnitude);
bool KXCClientConstantForceStop(void);
void KXCClientForceFeedbackDestroy(void);

/* Rim rev LEDs: LED 0 red at half intensity (slot 5), LED 4 green in percent
 * (slot 6), submitted; then released. */
bool KXCClientRevLedsSet(void);
void KXCClientRevLedsRelease(void);

/* Flag LEDs: LED 2 green at full intensity (slot 5), LED 5 blue in percent
 * (slot 6), submitted; then released. */
bool KXCClientFlagLedsSet(void);
void KXCClientFlagLedsRelease(void);

/* The HUD: the object with a page-change callback; how often the callback
 * ran; telemetry on; a parameter value through slot 6 (float) or slot 7
 * (integer); the object destroyed. */
bool KXCClientHudOpen(void);
int32_t KXCClientHudPageChanges(void);
bool KXCClientHudEnable(void);
bool KXCClientHudParameterSetFloat(int32_t paramId, float value, bool bSendNow);
bool KXCClientHudParameterSetInt(int32_t paramId, int32_t value, bool bSendNow);
void KXCClientHudDestroy(void);

#ifdef __cplusplus
}
#endif

#endif
