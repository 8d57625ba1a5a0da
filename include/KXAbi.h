/// @file
/// The kit's binary interface: how its entry points are exported and
/// imported, and how the overloaded operations of its interfaces keep their
/// slots under both C++ ABIs the kit's users meet (GNU and MSVC).
#pragma once

/// @def KX_SDK_API
/// Marks an entry point of the kit's library: the functions of
/// KXDeviceEnumerator and their C forms. Applications use the declarations
/// as they stand and never write the macro themselves; what it becomes
/// depends only on what the program defines before it includes a header.
///
/// On Windows it is __declspec(dllexport) while kxsdk.dll itself is built
/// (KX_SDK_BUILD) and __declspec(dllimport) for a program that uses the DLL,
/// whether built with MinGW-w64 or with MSVC. A program that links the static
/// library (libkxsdk.a) defines KX_SDK_STATIC before it includes the headers,
/// so that they declare no imports and the macro is empty; the installed CMake
/// package (KXSdk::kxsdk) defines it for the static build. With GCC and Clang
/// elsewhere it gives the function default visibility, one of the few symbols
/// the shared library makes visible, everything else being hidden.

/// @def KX_SDK_NAMESPACE_API
/// Stands behind a namespace's name (namespace KXSim KX_SDK_NAMESPACE_API)
/// and marks every function of that namespace as an entry point. With GCC and
/// Clang it gives them default visibility. Windows has no export for a whole
/// namespace, so there it is empty and the DLL's build lists the namespace's
/// functions itself.
#if defined(_WIN32)
#if defined(KX_SDK_STATIC)
#define KX_SDK_API
#elif defined(KX_SDK_BUILD)
#define KX_SDK_API __declspec(dllexport)
#else
#define KX_SDK_API __declspec(dllimport)
#endif
#define KX_SDK_NAMESPACE_API
#elif defined(__GNUC__)
#define KX_SDK_API __attribute__((visibility("default")))
#define KX_SDK_NAMESPACE_API __attribute__((visibility("default")))
#else
#define KX_SDK_API
#define KX_SDK_NAMESPACE_API
#endif

/// @def KX_OVERLOADS_IN_SLOT_ORDER(first, second)
/// Declares two overloads of one virtual operation so that @p first takes
/// the lower vtable slot and @p second the next one, under every compiler.
///
/// Callers index the interfaces' vtables by slot, and the ABIs disagree on
/// overloads: the GNU (Itanium) ABI gives every virtual function its slot in
/// declaration order, while the MSVC ABI lays a function's overloads out
/// together in the reverse of their declaration order. Declared the other way
/// round for MSVC, both give the same slot table, so a program built with
/// MSVC against these headers calls the right function of an object that
/// kxsdk.dll (built with GCC) created. A caller does nothing for it: it calls
/// both overloads by name as usual. A C caller, which declares the vtables
/// itself, puts @p first before @p second (IKXCmdLedRevs, IKXCmdLedFlag: the
/// 0xRRGGBB form of ItemSetColor in slot 5, the percentage form in slot 6;
/// IKXCmdWheelTelemetry: ParameterSet with a float in slot 6, with an integer
/// in slot 7).
/// @param first   the declaration that takes the lower slot, without its ';'.
/// @param second  the declaration that takes the next slot, without its ';'.
#if defined(_MSC_VER)
#define KX_OVERLOADS_IN_SLOT_ORDER(first, second) second; first
#else
#define KX_OVERLOADS_IN_SLOT_ORDER(first, second) first; second
#endif
