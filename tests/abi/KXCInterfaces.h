/* The kit's interfaces as a C program sees them: one struct of function
 * pointers per interface, in slot order, and the object as a pointer to its
 * table. Written from the interfaces' slot tables, without the kit's C++
 * headers: a call through slot n is what a program built with any compiler
 * makes. Every function takes the object first. Only the records and
 * constants the client uses are declared. */
#ifndef KX_C_INTERFACES_H
#define KX_C_INTERFACES_H

#include <stdbool.h>
#include <stdint.h>
#include <wchar.h>

/* Statuses are signed. The C client's test gets 0 for a device that exists and -6 for index 2 on a
   rig of two devices. */
#define KXC_SUCCESS 0
#define KXC_ERROR_FAILED (-6)

/* Pedals report 2 and can come first in the enumeration, so a search for the wheel has to compare
   dwDeviceType instead of taking index 0. */
#define KXC_DEVTYPE_WHEEL 1

/* The number passed to QueryInterface decides which table the returned pointer has: 1 is
   KXCForceFeedback, 7 KXCLedRevs, 8 KXCLedFlag, 17 KXCTelemetry. The result comes back through a
   void**, so the compiler can't catch a mismatch. */
#define KXC_INTERFACETYPE_FORCE_FEEDBACK 1u
#define KXC_INTERFACETYPE_LED_REVS_WHEEL_RIM 7u
#define KXC_INTERFACETYPE_LED_FLAG_WHEEL_RIM 8u
#define KXC_INTERFACETYPE_WHEEL_HUD 17u

#define KXC_EFFECTID_CONSTANTFORCE 0u
#define KXC_FFB_INFINITE 0xFFFFFFFFu
/* Single bits, joined with OR in DownloadEffect's dwFlags. All five together give 0x10000017; with
   the start bit the effect runs without a separate StartEffect. */
#define KXC_DL_DURATION 0x00000001u
#define KXC_DL_GAIN 0x00000002u
#define KXC_DL_DIRECTION 0x00000004u
#define KXC_DL_TYPESPECIFICPARAMS 0x00000010u
#define KXC_DL_START 0x10000000u

/* The caller provides the memory and the DLL fills it, so field order, widths and padding are part
   of the contract. With a 16-bit wchar_t the name takes 1024 bytes, wProductId follows at 1024,
   two padding bytes put dwDeviceType at 1028, and the record ends at 1068. */
typedef struct KXC_DEVICE_INFO {
    wchar_t szDeviceName[512];
    uint16_t wProductId;
    int32_t dwDeviceType;
    int32_t dwFirmwareVersion;
    int32_t dwFirmwareVersionMinor;
    int32_t dwWheelType;
    int32_t dwRimType;
    int32_t dwSystemConfigType;
    int32_t dwReserved;
    int32_t dwFirmwareVersionRim;
    int32_t dwFirmwareVersionMotor;
    uint8_t bReserved;
    uint8_t bSystemConfigFlag;
    uint8_t bButtonModuleConnected;
    uint8_t bRimLedModule;
} KXC_DEVICE_INFO;

/* Reached through pTypeSpecificParams, with its size of 4 in TypeSpecificParamsSize. In the test a
   magnitude of 5000 arrives as FF BF in bytes 3 and 4 of the report. */
typedef struct KXC_FFB_CONSTANTFORCE {
    int32_t lMagnitude;
} KXC_FFB_CONSTANTFORCE;

/* The pointers make the layout depend on the build: pEnvelope lies at offset 12 in a 32-bit
   program, but at 16 in a 64-bit one, after four bytes of padding. */
typedef struct KXC_FFB_EFFECT {
    uint32_t dwDuration;
    uint32_t dwStartDelay;
    uint32_t dwGain;
    void* pEnvelope;
    uint32_t dwDirectionType;
    int32_t lDirection[2];
    uint32_t TypeSpecificParamsSize;
    void* pTypeSpecificParams;
} KXC_FFB_EFFECT;

/* IKXDevice */
typedef struct KXCDevice KXCDevice;
/* A slot's position is its identity: Release is slot 4, so a 64-bit call reads the pointer at byte
   32. Unused entries must stay, since removing one would shift every later call to the wrong
   function. */
typedef struct KXCDeviceVtbl {
    int32_t (*QueryInterface)(KXCDevice* self, uint32_t interfaceType, void** ppInterface); /* 0 */
    bool (*GetDeviceInfo)(KXCDevice* self, KXC_DEVICE_INFO* pDeviceInfo);                    /* 1 */
    bool (*GetDeviceCaps)(KXCDevice* self, uint32_t* pDevCaps);                              /* 2 */
    bool (*SubscribeDeviceSettingsChanged)(KXCDevice* self, void* hEvent);                   /* 3 */
    void (*Release)(KXCDevice* self);                                                        /* 4 */
} KXCDeviceVtbl;
/* Only ever used through a pointer the kit hands out, since the object's own data behind the table
   pointer is not declared. A call names the object twice: d->lpVtbl->Release(d). */
struct KXCDevice {
    const KXCDeviceVtbl* lpVtbl;
};

/* IKXCmdForceFeedback */
typedef struct KXCForceFeedback KXCForceFeedback;
/* This table has no shared base slots: slot 0 is already its own, and the object ends with Destroy
   in slot 8, not with Release in slot 4. */
typedef struct KXCForceFeedbackVtbl {
    /* The handle written to pdwEffectHandle is what the start, stop, status and destroy slots take
       afterwards, so it must be kept. */
    int32_t (*DownloadEffect)(KXCForceFeedback* self, uint32_t dwEffectId, uint32_t* pdwEffectHandle,
                              const KXC_FFB_EFFECT* pEffect, uint32_t dwFlags);              /* 0 */
    int32_t (*DestroyEffect)(KXCForceFeedback* self, uint32_t dwEffectHandle);              /* 1 */
    int32_t (*StartEffect)(KXCForceFeedback* self, uint32_t dwEffectHandle, uint32_t dwFlags,
                           uint32_t dwCount);                                                /* 2 */
    int32_t (*StopEffect)(KXCForceFeedback* self, uint32_t dwEffectHandle);                 /* 3 */
    int32_t (*SetForceFeedbackGain)(KXCForceFeedback* self, uint32_t dwGain);               /* 4 */
    int32_t (*SendForceFeedbackCommand)(KXCForceFeedback* self, uint32_t dwCommand);        /* 5 */
    int32_t (*GetForceFeedbackState)(KXCForceFeedback* self, uint32_t* pdwState);           /* 6 */
    int32_t (*GetEffectStatus)(KXCForceFeedback* self, uint32_t dwEffectHandle, uint32_t* pdwStatus); /* 7 */
    void (*Destroy)(KXCForceFeedback* self);                                                 /* 8 */
} KXCForceFeedbackVtbl;
struct KXCForceFeedback {
    const KXCForceFeedbackVtbl* lpVtbl;
};

/* IKXCmdLedRevs: IKXCmdControlBase's slots 0 to 4, then its own. */
typedef struct KXCLedRevs KXCLedRevs;
/* Slots 0 to 4 must keep the base's order, because code that knows only the base calls through
   them. */
typedef struct KXCLedRevsVtbl {
    int32_t (*ItemCountGet)(KXCLedRevs* self);                                               /* 0 */
    bool (*ItemSetOn)(KXCLedRevs* self, int32_t index);                                      /* 1 */
    bool (*ItemSetOff)(KXCLedRevs* self, int32_t index);                                     /* 2 */
    /* The setters only change the object's state; this sends it. Two LEDs set before one submit
       reach the wheel in a single report. */
    bool (*SubmitToDevice)(KXCLedRevs* self);                                                /* 3 */
    /* Also switches the LEDs off: the test sees a report with all colors zero on release. */
    void (*Release)(KXCLedRevs* self);                                                       /* 4 */
    /* Color is 0xRRGGBB and intensity a percentage: 0xFF0000 at 50 becomes red level 15. */
    bool (*ItemSetColor)(KXCLedRevs* self, int32_t index, int32_t color, int32_t intensity); /* 5 */
    /* Each channel is a percentage, not a byte: green 100 gives level 63, the full value. */
    bool (*ItemSetColorRgb)(KXCLedRevs* self, int32_t index, int32_t red, int32_t green, int32_t blue); /* 6 */
    bool (*RimToBaseRevLedsMirrorEnable)(KXCLedRevs* self, bool enable);                     /* 7 */
    void (*RimWhiteLEDSet)(KXCLedRevs* self, bool on);                                       /* 8 */
} KXCLedRevsVtbl;
struct KXCLedRevs {
    const KXCLedRevsVtbl* lpVtbl;
};

/* IKXCmdLedFlag */
typedef struct KXCLedFlag KXCLedFlag;
/* The same first seven slots as the rev LEDs, but the report runs backwards: LED 5 fills bytes 3
   and 4, LED 2 bytes 9 and 10. */
typedef struct KXCLedFlagVtbl {
    int32_t (*ItemCountGet)(KXCLedFlag* self);                                               /* 0 */
    bool (*ItemSetOn)(KXCLedFlag* self, int32_t index);                                      /* 1 */
    bool (*ItemSetOff)(KXCLedFlag* self, int32_t index);                                     /* 2 */
    bool (*SubmitToDevice)(KXCLedFlag* self);                                                /* 3 */
    void (*Release)(KXCLedFlag* self);                                                       /* 4 */
    bool (*ItemSetColor)(KXCLedFlag* self, int32_t index, int32_t color, int32_t intensity); /* 5 */
    bool (*ItemSetColorRgb)(KXCLedFlag* self, int32_t index, int32_t red, int32_t green, int32_t blue); /* 6 */
} KXCLedFlagVtbl;
struct KXCLedFlag {
    const KXCLedFlagVtbl* lpVtbl;
};

/* IKXCmdWheelTelemetry */
typedef void (*KXCHudPageChanged)(void);
typedef struct KXCTelemetry KXCTelemetry;
typedef struct KXCTelemetryVtbl {
    bool (*TelemetryEnableSet)(KXCTelemetry* self, bool bEnable);                            /* 0 */
    bool (*TelemetryEnableGet)(KXCTelemetry* self);                                          /* 1 */
    bool (*SubscribedParamsGet)(KXCTelemetry* self, void* pSubscribeData, uint16_t count);   /* 2 */
    /* The callback gets no argument, so whatever it needs must be in static storage. It can run
       after the call that led to it has returned, which is why the test polls its count. */
    bool (*ParamsChangedEventSubscribe)(KXCTelemetry* self, KXCHudPageChanged callback);     /* 3 */
    bool (*ParameterUnitSet)(KXCTelemetry* self, int32_t paramId, int32_t unitIndex, int32_t unitValue,
                             bool bSendNow);                                                 /* 4 */
    bool (*UnitsSend)(KXCTelemetry* self);                                                   /* 5 */
    /* With bSendNow false the value waits; the next call with true sends it along in the same
       report. The display's subscription sets the format: 99.6 for a text parameter goes out as
       "99". */
    bool (*ParameterSetFloat)(KXCTelemetry* self, int32_t paramId, float value, bool bSendNow); /* 6 */
    bool (*ParameterSetInt)(KXCTelemetry* self, int32_t paramId, int32_t value, bool bSendNow); /* 7 */
    bool (*ParametersSend)(KXCTelemetry* self);                                              /* 8 */
    bool (*ReportMode4Send)(KXCTelemetry* self, int32_t value);                              /* 9 */
    /* Turns telemetry off on the wheel as well, with the enable report whose last byte is 0. */
    void (*Destroy)(KXCTelemetry* self);                                                     /* 10 */
} KXCTelemetryVtbl;
struct KXCTelemetry {
    const KXCTelemetryVtbl* lpVtbl;
};

#endif
