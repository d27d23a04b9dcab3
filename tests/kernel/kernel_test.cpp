// Kernel stand-in: version codes, counter hooks, critical sections, modules, formatting, output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "gdi/gdi.h"
#include "kernel/kernel.h"

namespace {

using namespace win;

// ---------------------------------------------------------------------------------------------
// Version codes

struct VersionRow {
  DWORD platform, major, minor;
  BYTE product;
  // False makes the extended query fail, the one that reports the product type, so the product
  // given in the row cannot be seen.
  bool extendedWorks;
  int32_t code;
};

class VersionCodeTest : public ::testing::TestWithParam<VersionRow> {
 protected:
  // The reported version is global. Resetting it here also works when a row fails, so one row
  // cannot affect the next.
  void TearDown() override { ResetReportedVersion(); }
};

TEST_P(VersionCodeTest, MatchesTable) {
  const VersionRow& r = GetParam();
  SetReportedVersion(r.platform, r.major, r.minor, r.product, r.extendedWorks);
  // The product is converted to int because a BYTE would be printed as a character.
  EXPECT_EQ(OSVersionCode(), r.code) << "platform " << r.platform << " " << r.major << "."
                                     << r.minor << " product " << int(r.product);
}

constexpr DWORD k9x = VER_PLATFORM_WIN32_WINDOWS;
constexpr DWORD kNT = VER_PLATFORM_WIN32_NT;
constexpr BYTE kWs = VER_NT_WORKSTATION;
constexpr BYTE kSrv = VER_NT_SERVER;

// From NT 5.2 on, a server gets the workstation's code plus 5, and a domain controller counts as a
// server. Minor versions must match exactly: 5.3, 6.3 and 10.0 all fall to 200, as does 4.3 on the
// 9x platform. The 3.51 and 4.0 rows fail the extended query and still get their own codes, so the
// product plays no part there.
INSTANTIATE_TEST_SUITE_P(
    Rows, VersionCodeTest,
    ::testing::Values(VersionRow{k9x, 4, 0, 0, false, 10}, VersionRow{k9x, 4, 10, 0, false, 30},
                      VersionRow{k9x, 4, 90, 0, false, 40}, VersionRow{k9x, 4, 3, 0, false, 200},
                      VersionRow{kNT, 3, 51, kWs, false, 5}, VersionRow{kNT, 4, 0, kWs, false, 20},
                      VersionRow{kNT, 5, 0, kWs, true, 50}, VersionRow{kNT, 5, 1, kWs, true, 60},
                      VersionRow{kNT, 5, 2, kWs, true, 60}, VersionRow{kNT, 5, 2, kSrv, true, 65},
                      // Not a workstation when the extended query fails, whatever it would say.
                      VersionRow{kNT, 5, 2, kWs, false, 65}, VersionRow{kNT, 5, 3, kWs, true, 200},
                      VersionRow{kNT, 6, 0, kWs, true, 70}, VersionRow{kNT, 6, 0, kSrv, true, 75},
                      VersionRow{kNT, 6, 0, VER_NT_DOMAIN_CONTROLLER, true, 75},
                      VersionRow{kNT, 6, 1, kWs, true, 80}, VersionRow{kNT, 6, 1, kSrv, true, 85},
                      VersionRow{kNT, 6, 2, kWs, true, 90}, VersionRow{kNT, 6, 2, kSrv, true, 95},
                      VersionRow{kNT, 6, 2, kWs, false, 95}, VersionRow{kNT, 6, 3, kWs, true, 200},
                      VersionRow{kNT, 10, 0, kWs, true, 200},
                      VersionRow{VER_PLATFORM_WIN32s, 3, 1, 0, false, 200}));

TEST(Version, DefaultIsNt10WorkstationAndFailedQueryGives200) {
  ResetReportedVersion();
  OSVERSIONINFOEXA info{};
  // The size has to be set before the call, because it tells the function which structure it was
  // handed.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);

  SetReportedVersion(kNT, 5, 0, kWs, true);
  // The default version also gives 200, so a known one is set and confirmed as 50 first. Only then
  // does the 200 below prove that the failed query caused it.
  ASSERT_EQ(OSVersionCode(), 50);
  SetVersionQueryFails(true);
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(OSVersionCode(), 200);
  ResetReportedVersion();
}

TEST(Version, WrongStructureSizeFails) {
  OSVERSIONINFOA info{};
  // One byte more than the plain structure, a size that fits neither the plain nor the extended
  // one.
  info.dwOSVersionInfoSize = sizeof info + 1;
  EXPECT_FALSE(GetVersionExA(&info));
  // The cast names the structure type, which a bare nullptr does not carry.
  EXPECT_FALSE(GetVersionExA(static_cast<OSVERSIONINFOA*>(nullptr)));
}

// ---------------------------------------------------------------------------------------------
// Performance counter

TEST(Counter, FakeValuesFrequencyAndUnreadable) {
  LARGE_INTEGER f{}, c{};
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // Ten million counts per second make one count 100 nanoseconds.
  EXPECT_EQ(f.QuadPart, 10'000'000);

  // A fake counter stands still until it is advanced, so exact values can be expected: 1234, then
  // 1234 + 10 = 1244.
  SetFakePerformanceCounter(1234);
  ASSERT_TRUE(QueryPerformanceCounter(&c));
  EXPECT_EQ(c.QuadPart, 1234);
  AdvanceFakePerformanceCounter(10);
  ASSERT_TRUE(QueryPerformanceCounter(&c));
  EXPECT_EQ(c.QuadPart, 1244);

  SetPerformanceCounterReadable(false);
  // A marker value, to show that a failed query leaves the caller's variable alone.
  c.QuadPart = 77;
  EXPECT_FALSE(QueryPerformanceCounter(&c));
  EXPECT_FALSE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(c.QuadPart, 77);

  ResetPerformanceCounter();
  LARGE_INTEGER a{}, b{};
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  // Two quick readings may fall on the same count, so equality is allowed; only going backwards is
  // wrong.
  EXPECT_GE(b.QuadPart, a.QuadPart);
  // The counter should be running for real again, no longer stuck at the last fake value.
  EXPECT_NE(a.QuadPart, 1244);
}

// ---------------------------------------------------------------------------------------------
// Critical sections

TEST(CriticalSection, ReentryHoldsAgainstOtherThreadsUntilLastLeave) {
  CRITICAL_SECTION cs{};
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // re-entry by the owner
  // Asks from a new thread, because the owner would always get in by re-entry. If the thread does
  // get in it leaves at once, so asking does not change the state. It uses the try form, since a
  // blocking enter would never return while this thread waits in join.
  auto otherCanEnter = [&] {
    BOOL got = FALSE;
    std::thread t([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    });
    t.join();
    return got;
  };
  EXPECT_FALSE(otherCanEnter());
  // Two entries were made, so this takes the count from 2 to 1 and the section stays owned.
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherCanEnter());  // still held once
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherCanEnter());
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, LeaveFromNonOwnerIsIgnored) {
  CRITICAL_SECTION cs{};
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // Starts as TRUE so that the check after the join can only pass if the thread really wrote
  // FALSE.
  BOOL got = TRUE;
  std::thread t([&] {
    LeaveCriticalSection(&cs);  // not the owner: must not release it
    got = TryEnterCriticalSection(&cs);
  });
  t.join();
  EXPECT_FALSE(got);
  // The owner's single entry is still intact after the ignored leave, so this is the call that
  // releases the section.
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, ExcludesAcrossThreads) {
  CRITICAL_SECTION cs{};
  InitializeCriticalSection(&cs);
  long counter = 0;  // deliberately not atomic: only the lock protects it
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        EnterCriticalSection(&cs);
        // The nested entry makes each round go through the re-entry count while other threads
        // compete. A count that reached zero one leave too early would let a second thread in.
        EnterCriticalSection(&cs);
        // Reading and writing in separate steps means that two threads inside at once could both
        // store the same v + 1, and the total would fall short of 4 * 20000 = 80000.
        const long v = counter;
        counter = v + 1;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&cs);
}

// A thread held off longer than any spin goes to sleep on the section; the last leave must wake it
// (a lost wake-up hangs here), and so must every hand-over of a chain of sleepers.
TEST(CriticalSection, SleepingWaitersAreWokenByTheLastLeave) {
  CRITICAL_SECTION cs{};
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // Held twice, so that the first leave below can be shown not to let a waiter in.
  EnterCriticalSection(&cs);
  std::atomic<int> entered{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      EnterCriticalSection(&cs);
      entered.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the next waiter sleeps too
      LeaveCriticalSection(&cs);
    });
  // Gives the waiters time to start and give up spinning. A slow machine cannot make the next
  // check fail, since nobody may enter while the section is held; the test would merely be less
  // strict.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(entered.load(), 0);
  LeaveCriticalSection(&cs);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(entered.load(), 0);  // still held once
  LeaveCriticalSection(&cs);
  // The joins are the real test of the wake-ups: each waiter's leave has to wake the next one, or
  // a join never returns.
  for (auto& t : waiters) t.join();
  EXPECT_EQ(entered.load(), 3);
  // After the last sleeper has left, the section must be free, with no leftover owner or waiter
  // mark blocking a new entry.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, UninitialisedSectionIsHarmless) {
  // Zeroed but never initialised. Entering returns without taking it, which the next line proves:
  // a thread that owned the section would be let in again.
  CRITICAL_SECTION cs{};
  EnterCriticalSection(&cs);
  EXPECT_FALSE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
  EnterCriticalSection(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Modules

INT_PTR Answer() { return 42; }

TEST(Modules, Gdi32IsFoundWhateverTheCaseAndExportsGdiAlphaBlend) {
  HMODULE a = LoadLibraryA("Gdi32.dll");
  HMODULE b = LoadLibraryA("GDI32.DLL");
  ASSERT_NE(a, nullptr);
  // Both spellings lead to the same loaded module. Each load still counts separately, so two calls
  // to FreeLibrary follow.
  EXPECT_EQ(a, b);
  FARPROC p = GetProcAddress(a, "GdiAlphaBlend");
  ASSERT_NE(p, nullptr);
  // The pointer is cast back to its real type and compared with the function itself, so an export
  // bound to the wrong function is caught.
  EXPECT_EQ(ProcAs<GdiAlphaBlendProc>(p), &GdiAlphaBlend);
  EXPECT_EQ(GetProcAddress(a, "gdialphablend"), nullptr);  // export names keep their case
  EXPECT_EQ(GetProcAddress(a, "NoSuchExport"), nullptr);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(b));
}

TEST(Modules, HiddenUnknownStaleAndForeignHandlesFail) {
  // Hidden under one spelling and shown again under another, since module names ignore case here
  // too. It has to be undone, because the setting is global and other tests load this library.
  SetModuleHidden("gdi32.dll", true);
  EXPECT_EQ(LoadLibraryA("Gdi32.dll"), nullptr);
  SetModuleHidden("GDI32.dll", false);
  EXPECT_EQ(LoadLibraryA("NoSuch.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

  ASSERT_TRUE(RegisterModule("Test.DLL", {{"Answer", AsFarProc(&Answer)}}));
  HMODULE m = LoadLibraryA("test.dll");
  ASSERT_NE(m, nullptr);
  // Looking up the handle adds no reference, so the single FreeLibrary below is enough to unload
  // the module.
  EXPECT_EQ(GetModuleHandleA("TEST.dll"), m);
  FARPROC p = GetProcAddress(m, "Answer");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p(), 42);
  EXPECT_TRUE(FreeLibrary(m));
  // Unloaded: the old handle is stale, and a new load gives a different one.
  EXPECT_EQ(GetProcAddress(m, "Answer"), nullptr);
  EXPECT_FALSE(FreeLibrary(m));
  // The new handle must differ from the old one. If it were reused, a stale copy would silently
  // work again after a reload.
  HMODULE again = LoadLibraryA("Test.dll");
  EXPECT_NE(again, m);
  EXPECT_TRUE(FreeLibrary(again));

  // The address of a local variable stands for a pointer that never came from a load, so it has to
  // be rejected by comparison with known handles.
  int local = 0;
  HMODULE foreign = reinterpret_cast<HMODULE>(&local);
  EXPECT_EQ(GetProcAddress(foreign, "Answer"), nullptr);
  EXPECT_FALSE(FreeLibrary(foreign));
  EXPECT_FALSE(FreeLibrary(nullptr));
  // A null name means the running program's own module. It has a handle but does not offer the
  // test's export.
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(GetModuleHandleA(nullptr), "Answer"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Formatting

template <class... Args>
std::wstring FormatW(const wchar_t* format, Args... args) {
  // Matches the formatter's limit of 1023 characters plus the terminator, so even the longest
  // output fits.
  wchar_t buffer[1024];
  const int n = wsprintfW(buffer, format, args...);
  // The returned count leaves out the terminator and so must equal the string length. The check
  // runs on each format tried below.
  EXPECT_EQ(size_t(n), std::wcslen(buffer));
  return buffer;
}

template <class... Args>
std::string FormatA(const char* format, Args... args) {
  char buffer[1024];
  const int n = wsprintfA(buffer, format, args...);
  EXPECT_EQ(size_t(n), std::strlen(buffer));
  return buffer;
}

TEST(Format, Numbers) {
  EXPECT_EQ(FormatW(L"%d|%i", -5, 17), L"-5|17");
  // The sign counts towards the width: -42 padded with zeros to five places is -0042.
  EXPECT_EQ(FormatW(L"[%5d][%-5d][%05d]", 42, 42, -42), L"[   42][42   ][-0042]");
  // A precision of 0 prints nothing at all for the value 0, so the expected text ends with the
  // space.
  EXPECT_EQ(FormatW(L"%.3d %.0d", 7, 0), L"007 ");
  EXPECT_EQ(FormatW(L"%u", -1), L"4294967295");
  EXPECT_EQ(FormatW(L"%x %X %#x %08X", 255, 255, 255, 0xBEEF), L"ff FF 0xff 0000BEEF");
  // The smallest value has no positive counterpart in 32 bits, so a formatter that simply negates
  // the number would go wrong here.
  EXPECT_EQ(FormatW(L"%d", INT32_MIN), L"-2147483648");
  EXPECT_EQ(FormatW(L"%I64d", int64_t(-12345678901)), L"-12345678901");
  EXPECT_EQ(FormatW(L"100%% %q"), L"100% q");  // unknown conversions print their letter
}

TEST(Format, CharactersAndStrings) {
  EXPECT_EQ(FormatW(L"%c%c", L'A', L'\x263A'), L"A\x263A");
  // A capital S means the other character width than the function's own: narrow text in the wide
  // version and, as the last check shows, wide text in the narrow one. The l and h prefixes state
  // the width outright.
  EXPECT_EQ(FormatW(L"%s|%ls|%S|%hs", L"wide", L"also", "narrow", "narrow2"),
            L"wide|also|narrow|narrow2");
  // Precision cuts the text, here to two characters, while width only pads it, on the left by
  // default and on the right with a minus.
  EXPECT_EQ(FormatW(L"[%.2s][%6s][%-6s]", L"wide", L"ab", L"ab"), L"[wi][    ab][ab    ]");
  EXPECT_EQ(FormatW(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
  EXPECT_EQ(FormatA("%s|%S|%c", "narrow", L"wide", 'z'), "narrow|wide|z");
}

TEST(Format, OutputStopsAt1023Characters) {
  const std::wstring longText(3000, L'x');
  // Larger than the limit and filled with a marker, so a write beyond the limit lands in memory
  // the test owns and can be seen.
  wchar_t buffer[1100];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  const int n = wsprintfW(buffer, L"ab%s", longText.c_str());
  // The full text would be 2 + 3000 characters. What remains is "ab" and 1021 times x, with the
  // terminator at index 1023.
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(buffer[0], L'a');
  EXPECT_EQ(buffer[1022], L'x');
  EXPECT_EQ(buffer[1023], L'\0');
  EXPECT_EQ(buffer[1024], L'#');  // nothing written past the limit
}

// ---------------------------------------------------------------------------------------------
// Debug output and message box

TEST(DebugOutput, CollectsAndClears) {
  // The collected output is global, so whatever earlier code wrote has to go first.
  ClearDebugOutput();
  OutputDebugStringW(L"one ");
  OutputDebugStringA("two");
  // A null string adds nothing, so the result below holds only the two real pieces, narrow and
  // wide in one log and in the order of the calls.
  OutputDebugStringW(nullptr);
  EXPECT_EQ(GetDebugOutput(), L"one two");
  ClearDebugOutput();
  EXPECT_EQ(GetDebugOutput(), L"");
}

TEST(MessageBox, RecordsAndAnswersOk) {
  ClearMessageBoxLog();
  EXPECT_EQ(MessageBoxA(nullptr, "Can't open Gdi32.dll", "Error!", MB_OK | MB_ICONERROR), IDOK);
  const auto log = GetMessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, "Error!");
  EXPECT_EQ(log[0].text, "Can't open Gdi32.dll");
  // MB_OK is 0, so combining it with the icon flag leaves just the icon flag.
  EXPECT_EQ(log[0].type, MB_ICONERROR);
  ClearMessageBoxLog();
}

}  // namespace
