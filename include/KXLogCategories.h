/// @file
/// The categories of the kit's diagnostic log.
///
/// Every message the kit logs carries one or more of these bits. A message is
/// written when its bits share at least one bit with the log mask; a mask of 0
/// writes nothing. Combine the categories into a mask with `|`, for example
/// `KX_LOG_ERROR | KX_LOG_FLOW | KX_LOG_INFO` (0x7).
///
/// The mask is the 32-bit value "DebugLevelMeridianSdk" under
/// HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane Vessa AG, read through the 32-bit
/// registry view once, while the process starts (before `main`); a change
/// takes effect at the next start. When the value is absent or 0 nothing is
/// ever written; any other value first writes a four-line banner with the
/// kit's version and build date.
///
/// The log goes to the debugger output channel (OutputDebugStringW): a
/// debugger's output window or a viewer of debug output shows it. In a build
/// on the simulated machine `KX_SIM_DEBUG_LEVEL` sets the mask,
/// `KX_SIM_DEBUG_OUTPUT=stderr` echoes the log on standard error and
/// `KXSim::DebugOutput()` returns it.
///
/// A message is the class and operation, two colons and the text, with
/// nothing added (no time, category or thread). The kit's own code logs
/// under the same bits with the names TRACE_ERROR, TRACE_FLOW and so on.
#pragma once

#include <cstdint>

/// Failures: invalid arguments, failed platform calls, objects that were not
/// created or are missing (texts with "failed!", "Invalid Parameter" or "No
/// Memory"). The input thread's "waiting for input..." line before each read
/// of a wheel's reports carries this bit too (with KX_LOG_LED); it is not a
/// failure.
constexpr uint32_t KX_LOG_ERROR = 0x1;

/// Entry and exit markers, construction and destruction, reference counts and
/// the 7-byte payloads of commands that could not be queued.
constexpr uint32_t KX_LOG_FLOW = 0x2;

/// Values read from the device or the registry: wheel settings and rim type,
/// add-on firmware versions, force-feedback download parameters.
constexpr uint32_t KX_LOG_INFO = 0x4;

/// The force-feedback engine: results of effect download, start, stop and
/// destroy, the summed force of each send, ramp values.
constexpr uint32_t KX_LOG_FFB = 0x10;

/// LED and display commands left out because nothing changed.
constexpr uint32_t KX_LOG_LED = 0x20;

/// Raw report dumps: every report put into a device's output queue, and the
/// rev-LED reports.
constexpr uint32_t KX_LOG_HID = 0x40;

/// The tuning menu: requests, answers, user setups and data records.
constexpr uint32_t KX_LOG_TUNING_MENU = 0x20000;

/// The telemetry display (HUD): subscriptions and parameters.
constexpr uint32_t KX_LOG_HUD = 0x40000;
