// COM stand-in: result codes, identifiers, object references, apartment set-up and class creation.
//
// An object reference (`Ref`) is an opaque value checked against the object table on every call;
// it plays the part of a COM interface pointer. 0 is none. A released, foreign or wrong-kind
// reference makes a call fail with E_POINTER or E_NOINTERFACE, never crash.
//
// Like a single-threaded Direct2D factory, the object table is not locked: callers serialise
// every call that touches objects (the image subsystem does so with SuperBufferMutex, and names
// that lock through SetSerialisationCheck so that builds with lock checks verify it).
#pragma once

#include <cstdint>

namespace d2d {

using HRESULT = std::int32_t;
using Ref = std::uintptr_t;

// A user that serialises its calls with a lock of its own names a test of that lock here; in
// builds with lock checks (kernel.h) every use of the object table then aborts when the test
// says the calling thread does not hold it. nullptr, the start, checks nothing.
void SetSerialisationCheck(bool (*callerSerialised)());

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// Class contexts for CoCreateInstance.
constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;

// Every reference can be asked for IUnknown.
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Adds one reference to the object; returns the new count, 0 for a bad reference.
std::uint32_t AddRef(Ref object);
// Ends one reference; the object is destroyed with its last reference. Returns the count left,
// 0 also for a bad reference (which changes nothing).
std::uint32_t Release(Ref object);
// A new reference to the same object when it offers the interface `riid`, else E_NOINTERFACE
// and *out = 0.
HRESULT QueryInterface(Ref object, REFIID riid, Ref* out);
// What QueryInterface would answer, without making a reference: for a caller that only asks.
bool Offers(Ref object, REFIID riid);

// Initialises COM on the calling thread: S_OK the first time, S_FALSE again after.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Makes an object of a registered class on a thread that called CoInitialize.
// Fails with CO_E_NOTINITIALIZED, REGDB_E_CLASSNOTREG, CLASS_E_NOAGGREGATION (outer given) or
// E_NOINTERFACE; *out is 0 on failure.
HRESULT CoCreateInstance(REFCLSID clsid, Ref outer, std::uint32_t clsctx, REFIID riid, Ref* out);

// Makes the platform's stand-in libraries known to the module loader: "D2D1.DLL"
// (D2D1CreateFactory), "DWRITE.DLL" (DWriteCreateFactory) and the WIC imaging factory class.
// Idempotent; CoInitialize calls it, so a program that starts COM finds them installed.
void RegisterStandInModules();

}  // namespace d2d
