// Debugger output, the wsprintf family and the message box.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include "kernel/kernel.h"

namespace win {

// ---------------------------------------------------------------------------------------------
// Debugger output

namespace {

// Held during the echo as well, so stderr receives texts in the order in which debugSink stores
// them.
std::mutex debugMutex;
std::wstring debugSink;

// Read again on each append, not cached; only the exact value 1 turns the echo on.
bool EchoDebugOutput() {
  const char* v = std::getenv("QV_DEBUG_OUTPUT");
  return v && std::strcmp(v, "1") == 0;
}

void AppendDebug(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(debugMutex);
  debugSink += text;
  if (EchoDebugOutput()) {
    std::string narrow;
    // The echo is plain ASCII with '?' for everything else, while debugSink keeps the original
    // characters. The test against 0 matters where wchar_t is signed.
    for (wchar_t c : text) narrow += (c >= 0 && c < 128) ? char(c) : '?';
    std::fputs(narrow.c_str(), stderr);
  }
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  if (text) AppendDebug(text);
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  std::wstring wide;
  // Each byte becomes one wide character with no decoding. Going through unsigned char keeps byte
  // 0xE9 as 0xE9 where a signed char would turn negative.
  for (const char* p = text; *p; ++p) wide += wchar_t(static_cast<unsigned char>(*p));
  AppendDebug(wide);
}

std::wstring GetDebugOutput() {
  std::lock_guard<std::mutex> lock(debugMutex);
  return debugSink;
}

void ClearDebugOutput() {
  std::lock_guard<std::mutex> lock(debugMutex);
  debugSink.clear();
}

// ---------------------------------------------------------------------------------------------
// Formatting

namespace {

constexpr int kFormatLimit = 1024;  // units, terminator included

template <class Ch>
class Writer {
 public:
  explicit Writer(Ch* out) : out_(out) {}
  void Put(Ch c) {
    // The last unit is kept for the terminator. Anything beyond is dropped silently while
    // formatting runs on, so count_ stays at 1023 or less and Finish has room to write.
    if (count_ < kFormatLimit - 1) out_[count_++] = c;
  }
  void Repeat(Ch c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  int Finish() {
    out_[count_] = Ch(0);
    return count_;
  }

 private:
  Ch* out_;
  int count_ = 0;
};

struct Conversion {
  bool left = false, zero = false, alt = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: "%.0s" prints no characters, "%s" the
  // whole text.
  int precision = -1;
};

// Measures the text first, because right alignment needs the padding before it. The length is cut
// by the precision, then filled up to the width.
template <class Ch, class Src>
void PutString(Writer<Ch>& w, const Conversion& s, const Src* str) {
  static const char kNull[] = "(null)";
  size_t len = 0;
  if (str) {
    while (str[len] && (s.precision < 0 || len < size_t(s.precision))) ++len;
  } else {
    // 6 is the length of "(null)"; the precision cuts it as well, so "%.3s" of a null pointer
    // gives "(nu".
    len = s.precision >= 0 ? std::min<size_t>(6, size_t(s.precision)) : 6;
  }
  const int pad = s.width > int(len) ? s.width - int(len) : 0;
  // The '0' flag works on text too, but only when right-aligned: "%05s" of "ab" gives "000ab".
  if (!s.left) w.Repeat(Ch(s.zero ? '0' : ' '), pad);
  for (size_t i = 0; i < len; ++i) {
    // The unsigned cast stops a char above 127 from being sign-extended into a wrong wide
    // character. Wide text written to a narrow buffer keeps just the low byte.
    if (str)
      w.Put(Ch(static_cast<std::make_unsigned_t<Src>>(str[i])));
    else
      w.Put(Ch(kNull[i]));
  }
  if (s.left) w.Repeat(Ch(' '), pad);
}

// Digits are collected lowest first and written from the back. 32 slots are enough, as a 64-bit
// value has at most 20 decimal digits.
template <class Ch>
void PutNumber(Writer<Ch>& w, const Conversion& s, uint64_t magnitude, bool negative, int base,
               bool upper) {
  char digits[32];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[magnitude % unsigned(base)];
    magnitude /= unsigned(base);
  } while (magnitude);
  if (s.precision == 0 && n == 1 && digits[0] == '0') n = 0;  // "%.0d" of 0 prints nothing
  const int zeros = s.precision > n ? s.precision - n : 0;
  const char* prefix = negative ? "-" : (s.alt && base == 16) ? (upper ? "0X" : "0x") : "";
  const int prefixLen = int(std::strlen(prefix));
  // Worked example, "%6.3d" of -42: n is 2, zeros 1 and prefixLen 1, so body is 4, pad is 2 and
  // the output is "  -042".
  int body = prefixLen + zeros + n;
  int pad = s.width > body ? s.width - body : 0;
  // A precision or '-' switches zero padding off. Zeros go after the prefix and spaces before it:
  // "%06d" of -42 gives "-00042".
  const bool zeroPad = s.zero && !s.left && s.precision < 0;
  if (!s.left && !zeroPad) w.Repeat(Ch(' '), pad);
  for (int i = 0; i < prefixLen; ++i) w.Put(Ch(prefix[i]));
  if (zeroPad) w.Repeat(Ch('0'), pad);
  w.Repeat(Ch('0'), zeros);
  while (n) w.Put(Ch(digits[--n]));
  if (s.left) w.Repeat(Ch(' '), pad);
}

// `wide` says whether plain %s and %c mean wide text (the W form) or narrow (the A form).
template <class Ch>
int Format(Ch* out, const Ch* format, va_list args, bool wide) {
  // Has to come before the Writer is used, since Finish writes a terminator even for empty output.
  if (!out) return 0;
  Writer<Ch> w(out);
  if (!format) return w.Finish();
  for (const Ch* p = format; *p; ++p) {
    if (*p != Ch('%')) {
      w.Put(*p);
      continue;
    }
    ++p;
    if (*p == Ch('%')) {
      w.Put(Ch('%'));
      continue;
    }
    Conversion s;
    // Flags may come in any order and repeat. Leading zeros are taken here, so "%010d" is the '0'
    // flag followed by width 10.
    for (;; ++p) {
      if (*p == Ch('-')) s.left = true;
      else if (*p == Ch('0')) s.zero = true;
      else if (*p == Ch('#')) s.alt = true;
      else break;
    }
    // Clamping after each digit keeps a long digit run from overflowing int; 1024 already exceeds
    // what the buffer can show.
    for (; *p >= Ch('0') && *p <= Ch('9'); ++p) s.width = std::min(s.width * 10 + int(*p - Ch('0')), 1024);
    if (*p == Ch('.')) {
      ++p;
      s.precision = 0;
      for (; *p >= Ch('0') && *p <= Ch('9'); ++p)
        s.precision = std::min(s.precision * 10 + int(*p - Ch('0')), 1024);
    }
    // Size prefixes: 'l' wide text, 'h' narrow text, "I64" 64-bit numbers.
    int textWidth = 0;  // 0 = the form's default, 1 = wide, -1 = narrow
    bool is64 = false;
    // The 'l' prefix affects text only: "%ld" still reads an int. Just "I64" makes the number
    // cases fetch 64 bits, so it must match the argument passed.
    if (*p == Ch('l')) { textWidth = 1; ++p; }
    else if (*p == Ch('h')) { textWidth = -1; ++p; }
    else if (p[0] == Ch('I') && p[1] == Ch('6') && p[2] == Ch('4')) { is64 = true; p += 3; }
    const Ch type = *p;
    // The format ended inside a conversion, such as a lone '%'. Leaving the loop here keeps ++p
    // from stepping past the terminator.
    if (!type) break;
    switch (type) {
      case Ch('d'):
      case Ch('i'): {
        const int64_t v = is64 ? va_arg(args, int64_t) : int64_t(va_arg(args, int));
        // Negating as unsigned also works for the smallest int64_t, whose magnitude 2^63 does not
        // fit the signed type.
        const uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        PutNumber(w, s, mag, v < 0, 10, false);
        break;
      }
      case Ch('u'):
      case Ch('x'):
      case Ch('X'): {
        // Fetched as unsigned, so a 32-bit -1 prints as ffffffff with "%x" and is not
        // sign-extended to 16 digits.
        const uint64_t v = is64 ? va_arg(args, uint64_t) : uint64_t(va_arg(args, unsigned));
        PutNumber(w, s, v, false, type == Ch('u') ? 10 : 16, type == Ch('X'));
        break;
      }
      case Ch('c'):
      case Ch('C'): {
        const int c = va_arg(args, int);
        // A prefix wins; otherwise the lower-case letter follows the form and the upper-case one
        // is its opposite. In the W form "%C" is narrow, in the A form wide.
        const bool wideChar = textWidth ? textWidth > 0 : ((type == Ch('c')) == wide);
        const Ch one[2] = {wideChar ? Ch(c) : Ch(static_cast<unsigned char>(c)), Ch(0)};
        Conversion cs = s;
        // A precision would otherwise cut the one-character text, and "%.0c" would print nothing.
        cs.precision = -1;
        PutString(w, cs, one);
        break;
      }
      case Ch('s'):
      case Ch('S'): {
        const bool wideText = textWidth ? textWidth > 0 : ((type == Ch('s')) == wide);
        if (wideText)
          PutString(w, s, va_arg(args, const wchar_t*));
        else
          PutString(w, s, va_arg(args, const char*));
        break;
      }
      default:
        // No argument is consumed, so a following conversion reads the one meant for this letter.
        w.Put(type);  // unknown conversions print their letter
        break;
    }
  }
  return w.Finish();
}

}  // namespace

int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) { return Format(out, format, args, true); }

int wsprintfW(LPWSTR out, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = Format(out, format, args, true);
  va_end(args);
  return n;
}

int wvsprintfA(LPSTR out, LPCSTR format, va_list args) { return Format(out, format, args, false); }

int wsprintfA(LPSTR out, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = Format(out, format, args, false);
  va_end(args);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Message box

namespace {
std::mutex boxMutex;
std::vector<MessageBoxRecord> boxLog;
}  // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  MessageBoxRecord r{caption ? caption : "Error", text ? text : "", type};
  // Printed before the lock is taken and before r is moved into the log, which leaves its strings
  // unspecified.
  std::fprintf(stderr, "[MessageBox] %s: %s\n", r.caption.c_str(), r.text.c_str());
  std::lock_guard<std::mutex> lock(boxMutex);
  boxLog.push_back(std::move(r));
  return IDOK;
}

std::vector<MessageBoxRecord> GetMessageBoxLog() {
  std::lock_guard<std::mutex> lock(boxMutex);
  return boxLog;
}

void ClearMessageBoxLog() {
  std::lock_guard<std::mutex> lock(boxMutex);
  boxLog.clear();
}

}  // namespace win
