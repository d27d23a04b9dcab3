// Win32 kernel stand-in: basic types, the version query, the performance counter, Sleep, critical
// sections, a registry of stand-in modules (LoadLibraryA / GetProcAddress), debugger output,
// wvsprintfW and MessageBoxA. Names and argument orders follow Win32; values are ours unless a
// caller depends on them.
//
// Sections: [types] [version] [timing] [critical sections] [modules] [debug output and formatting]
//           [message box]
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win {

// ---------------------------------------------------------------------------------------------
// [types]
using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using CHAR = char;
// Wide characters are wchar_t so that L"..." literals work; text is UTF-32 here, not UTF-16.
using WCHAR = wchar_t;
using LPSTR = CHAR*;
using LPCSTR = const CHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

}  // namespace win

// Macros, as libjpeg and friends also define them; the values agree.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace win {

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

// Opaque handles: values, never pointers to anything we own. Each table checks its own.
using HANDLE = void*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HWND__;
using HWND = HWND__*;  // windows themselves belong to the USER stand-in (win32/user.h)

// A fetched entry point; ProcAs turns it into its real type, AsFarProc the other way.
using FARPROC = INT_PTR (*)();
template <class F>
F ProcAs(FARPROC proc) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}
template <class F>
FARPROC AsFarProc(F* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// ---------------------------------------------------------------------------------------------
// [version]
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;  // the 9x family
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // set by the caller to sizeof the structure passed
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};

struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;  // sizeof(OSVERSIONINFOEXA) asks for the extended query
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

// Fills the structure with the reported system. FALSE (structure untouched) when the size field
// is wrong, when the query has been made to fail, or, for the extended form, when the extended
// query does not work on the reported system.
BOOL GetVersionExA(OSVERSIONINFOA* info);
BOOL GetVersionExA(OSVERSIONINFOEXA* info);

// The runtime's Windows version code read from GetVersionExA (5 = NT 3 ... 95 = NT 6.2 server,
// 200 = unknown or newer, also when the query fails). At least 70 means Direct2D is usable.
int32_t OSVersionCode();

// Test hooks. The reported system starts as NT 10.0 workstation with a working extended query.
void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor, BYTE productType,
                        bool extendedQueryWorks);
void SetVersionQueryFails(bool fails);  // true: every GetVersionExA returns FALSE
void ResetReportedVersion();

// ---------------------------------------------------------------------------------------------
// [timing]
// The counter runs at 10 MHz from an arbitrary origin. Both return FALSE (and write nothing)
// when the counter has been made unreadable.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);
DWORD GetTickCount();

// Test hooks: a frozen counter value that only moves when told, and an unreadable counter.
void SetFakePerformanceCounter(LONGLONG value);
void AdvanceFakePerformanceCounter(LONGLONG ticks);
void SetPerformanceCounterReadable(bool readable);
void ResetPerformanceCounter();  // back to the real clock, readable

// ---------------------------------------------------------------------------------------------
// [critical sections]
// Re-entrant lock. A zero-filled structure is "not initialised": Enter/Leave on it do nothing,
// TryEnter fails. Leaving from a thread that does not own the section is ignored.
struct CRITICAL_SECTION {
  void* impl;  // owned; released by DeleteCriticalSection
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
// TRUE when the calling thread holds the section (a stand-in's debugging aid, like reading a
// section's OwningThread); FALSE for a section that is not initialised.
BOOL CriticalSectionHeldByCaller(const CRITICAL_SECTION* section);

// Lock checks: debug builds, and builds that ask for them with QV_ASSERT_LOCKS (the sanitized
// build does), check at run time that a routine's documented lock is held by its caller.
#if !defined(NDEBUG) || defined(QV_ASSERT_LOCKS)
#define QV_LOCK_CHECKS 1
#else
#define QV_LOCK_CHECKS 0
#endif
// Writes "lock not held: <what>" to standard error and aborts; for the lock checks above.
[[noreturn]] void LockCheckFailed(const char* what);

// ---------------------------------------------------------------------------------------------
// [virtual memory]
// Pages straight from the system, zero-filled, faulted in only when touched: large pixel blocks
// come from here, because a large calloc may be served from the heap and then cleared byte by
// byte. Only MEM_COMMIT | MEM_RESERVE of a new region with PAGE_READWRITE; NULL on failure or a
// size of 0. VirtualFree takes MEM_RELEASE, size 0 and the address VirtualAlloc gave.
// With MEM_LARGE_PAGES added, the size must be a multiple of GetLargePageMinimum(); the region then
// starts on a large page boundary and the system backs it with large pages where it can (small
// ones otherwise), so that touching it costs one fault per large page instead of one per page.
using SIZE_T = size_t;
constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD MEM_LARGE_PAGES = 0x20000000;
constexpr DWORD PAGE_READWRITE = 0x04;

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
SIZE_T GetLargePageMinimum();
// A stand-in's own: a region as VirtualAlloc(MEM_COMMIT | MEM_RESERVE) gives it, of any size, that
// starts on a large page boundary and whose whole large pages the system backs with large pages
// where it can (the tail past the last whole one has small pages). For pixel blocks whose size is
// not a multiple of a large page (rows padded apart), which would otherwise lose large pages or
// round up into a mostly unused one. NULL on failure or a size of 0; VirtualFree releases it.
LPVOID VirtualAllocPreferringLargePages(SIZE_T size);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

// ---------------------------------------------------------------------------------------------
// [modules]
// Stand-in modules are registered by name (matched case-insensitively) with their exports.
// LoadLibraryA counts references; FreeLibrary drops one. "Gdi32.dll" is always registered.
struct ModuleExport {
  const char* name;
  FARPROC proc;
};

// Adds or replaces a module's export list. Returns FALSE for an empty name.
BOOL RegisterModule(const char* name, const std::vector<ModuleExport>& exports);
// Test hook: a hidden module cannot be loaded (LoadLibraryA gives NULL); already loaded handles
// stay valid.
void SetModuleHidden(const char* name, bool hidden);

HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// NULL gives the program's own module; a name gives the handle of a loaded module or NULL.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// ---------------------------------------------------------------------------------------------
// [debug output and formatting]
// Appends the text to the in-memory debugger output (and to stderr when QV_DEBUG_OUTPUT=1).
void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
std::wstring GetDebugOutput();  // test hook: everything written since the last clear
void ClearDebugOutput();

// Win32 formatting: %d %i %u %x %X %c %s %ls %S %%, with '-', '0' and '#' flags, width and
// precision (no '*'). In the wide form %s/%ls take wide strings and %S narrow ones; in the narrow
// form the other way round. %c takes an int character. Output stops after 1023 characters plus
// the terminator (the buffer must hold 1024); returns the characters written without it.
int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
int wsprintfW(LPWSTR out, LPCWSTR format, ...);
int wvsprintfA(LPSTR out, LPCSTR format, va_list args);
int wsprintfA(LPSTR out, LPCSTR format, ...);

// ---------------------------------------------------------------------------------------------
// [message box]
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Nothing is shown: the call is recorded, printed to stderr, and answered with IDOK.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

struct MessageBoxRecord {
  std::string caption;
  std::string text;
  UINT type;
};
std::vector<MessageBoxRecord> GetMessageBoxLog();  // test hook
void ClearMessageBoxLog();

}  // namespace win
