// The kit's binary interface: how its entry points are exported and how the
// overloaded operations of its interfaces keep their slots under every ABI.
#pragma once

// KX_SDK_API marks an entry point of the kit's library. On Windows it is
// exported by kxsdk.dll and imported by its users (a program that links the
// static library defines KX_SDK_STATIC, which the installed package does for
// it); elsewhere it is one of the few symbols the shared library makes
// visible, everything else being hidden.
#if defined(_WIN32)
#if defined(KX_SDK_STATIC)
#define KX_SDK_API
#elif defined(KX_SDK_BUILD)
#define KX_SDK_API __declspec(dllexport)
#else
#define KX_SDK_API __declspec(dllimport)
#endif
// KX_SDK_NAMESPACE_API stands behind a namespace's name and marks every
// function of the namespace. Windows has no export for a whole namespace: the
// DLL's build lists the functions of such a namespace itself.
#define KX_SDK_NAMESPACE_API
#elif defined(__GNUC__)
#define KX_SDK_API __attribute__((visibility("default")))
#define KX_SDK_NAMESPACE_API __attribute__((visibility("default")))
#else
#define KX_SDK_API
#define KX_SDK_NAMESPACE_API
#endif

// Declares two overloads of one virtual operation so that the first takes the
// lower slot. Callers index the interfaces' vtables by slot, and the ABIs
// disagree on overloads: the GNU (Itanium) ABI gives every virtual function
// its slot in declaration order, while the MSVC ABI lays a function's
// overloads out together in the reverse of their declaration order. Declared
// the other way round for MSVC, both give the same slot table.
#if defined(_MSC_VER)
#define KX_OVERLOADS_IN_SLOT_ORDER(first, second) second; first
#else
#define KX_OVERLOADS_IN_SLOT_ORDER(first, second) first; second
#endif
