/// @file
/// One recognised HID collection of the maker's devices: a wheel base, or an
/// add-on (pedals, shifter, handbrake).
#pragma once

#include <cstdint>

#include "KXDeviceTypes.h"

/// A device, obtained only from KXDeviceEnumerator::EnumerateInstance.
///
/// The device is reference counted. The caller of EnumerateInstance owns one
/// reference and ends it with Release; every command object handed out by
/// QueryInterface holds one more until it is ended, so the device lives until
/// its last object is ended and the application has called Release.
///
/// Threads: QueryInterface, and ending the command objects of one device, must
/// not run on two threads at once (the device's cache of objects is not
/// locked). GetDeviceInfo, GetDeviceCaps and SubscribeDeviceSettingsChanged may
/// be called from any application thread, Release from any thread (given back
/// on the device's input thread, inside a tuning-menu or HUD callback, the
/// last reference's teardown runs there once the callback has returned).
///
/// After the device is unplugged the object stays valid and every call still
/// returns: queued reports are dropped by the output thread (each failed write
/// is logged), reports written at once fail, and the input thread ends, so no
/// tuning-menu or HUD callback runs any more. The object does not reopen the
/// device: end its command objects, Release it and enumerate again.
class IKXDevice {
public:
    /// Hands out the command object of an interface type (KX_INTERFACETYPE_*).
    ///
    /// The first query of a type creates the object; every later query of that
    /// type returns the same object, without adding a reference, until the
    /// object is ended. End it once, however often it was queried, with its
    /// own operation: Destroy (force feedback, transducer, wheel commands,
    /// tuning menu, HUD) or Release (LEDs, displays, rumble motors). The HID
    /// channel (KX_INTERFACETYPE_USB_HID) and the wheel configuration
    /// (KX_INTERFACETYPE_WHEEL_CONFIG) belong to the device: never end them.
    ///
    /// Queries of the wheel's rumble motors, the rim and base rev LEDs, the
    /// flag LEDs and the tuning menu first read the device information, with
    /// the side effects of GetDeviceInfo. The first query of the tuning menu or
    /// the HUD starts the device's input thread, which runs until the device's
    /// final Release.
    ///
    /// @param interfaceType  one of the KX_INTERFACETYPE_* values (1 to 17).
    /// @param ppInterface    address of a pointer that holds null; on success
    ///                       it receives the object, to be cast to the
    ///                       interface the type names.
    /// @return KX_SUCCESS; KX_ERROR_INVALID_PARAMETER when ppInterface is null
    ///         or *ppInterface is not null (checked first);
    ///         KX_ERROR_NOT_SUPPORTED for a type the device does not offer: an
    ///         unknown type (0, 12, above 17), a capability bit
    ///         (GetDeviceCaps) that is clear, the wheel's rumble motors on rim
    ///         types 5 to 9 and 11, base rev LEDs on a wheel type without them,
    ///         the wheel configuration on an add-on, the tuning menu or the
    ///         HUD on a product without an extended collection;
    ///         KX_ERROR_NO_MEMORY when the object could not be created (a later
    ///         query tries again); KX_ERROR_FAILED when the input thread for a
    ///         new tuning menu or HUD did not start (the new object is
    ///         destroyed again and gives its device reference back,
    ///         *ppInterface stays null, and a later query tries again).
    ///         KX_INTERFACETYPE_USB_HID_SUBINTERFACE returns KX_SUCCESS and
    ///         leaves *ppInterface null.
    virtual int32_t QueryInterface(uint32_t interfaceType, void** ppInterface) = 0;
    /// Fills the device-information record.
    ///
    /// A wheel base's wheel type and firmware versions are read from its
    /// settings when the device is created; the rim type, the button module and
    /// the rim-LED flag are read again on each call. Each call on a wheel base
    /// also writes its configuration report to the wheel, and on rims of types
    /// 6 and 12 queues a button-module request and waits 2 ms.
    /// @param pDeviceInfo  the record to fill (the whole record is written).
    /// @return true when filled; false when pDeviceInfo is null, or for a wheel
    ///         base without a wheel configuration (no settings could be found
    ///         for its product); the record is then left as it was.
    virtual bool GetDeviceInfo(KX_DEVICE_INFO* pDeviceInfo) = 0;
    /// Gives the capability mask of the product (KX_DEVCAPS_* bits); a query of
    /// an interface whose bit is clear returns KX_ERROR_NOT_SUPPORTED.
    /// @param pDevCaps  receives the mask.
    /// @return false when pDevCaps is null, otherwise true.
    virtual bool GetDeviceCaps(uint32_t* pDevCaps) = 0;
    /// Sets the event once on the next change of the wheel's settings.
    ///
    /// The settings are the values the maker's filter driver publishes for the
    /// wheel (IKXCmdWheelConfig reads them); any value of the wheel's hardware
    /// key added, changed or removed sets the event, once. Subscribe again
    /// after each signal.
    /// @param hEvent  a Windows event handle (HANDLE) the caller owns and keeps
    ///                open; on the simulated machine one from
    ///                KXSim::EventCreate.
    /// @return true when the notification is armed; false for a null or
    ///         invalid handle, a wheel base without a wheel configuration, a
    ///         registry failure, and always on add-ons.
    virtual bool SubscribeDeviceSettingsChanged(void* hEvent) = 0;
    /// Drops one reference; the last one tears the device down.
    ///
    /// The teardown asks the wheel for a report to end the input thread's
    /// pending read (cancelling the read when none arrives within 200 ms) and
    /// waits for the thread, then stops the output thread, which first writes
    /// every report still queued, in order (for at most 1 s; a failed write
    /// ends it), and closes the device. It runs on the thread of the last
    /// Release; on the input thread itself (inside a callback) Release returns
    /// at once and the teardown follows when the callback has returned. The
    /// pointer must not be used after the caller's own reference is gone.
    virtual void Release() = 0;
};
