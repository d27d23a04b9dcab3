// The registry of stand-in modules behind LoadLibraryA and GetProcAddress.
#include <mutex>
#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace win {

namespace {

// Handle values: a tag in the top byte, a never-reused serial, and the slot in the low 16 bits.
constexpr uintptr_t kModuleTag = uintptr_t{0x4D} << 56;
// Slot 0xFFFF never belongs to a registered module, because RegisterModule stops at 0xFFFF entries
// (slots 0 to 0xFFFE). FindByHandle rejects this value, so GetProcAddress and FreeLibrary fail on
// it.
constexpr uintptr_t kProgramModule = kModuleTag | 0xFFFF;

struct Module {
  std::string name;  // as registered
  std::vector<std::pair<std::string, FARPROC>> exports;
  // Checked only by LoadLibraryA: hiding a loaded module leaves its handles working and
  // GetModuleHandleA still finds it.
  bool hidden = false;
  int references = 0;
  uint32_t serial = 0;  // of the current load; 0 while not loaded
};

std::mutex registryMutex;
// Guarded by registryMutex. Entries are never removed, so a slot number keeps its meaning, but
// push_back may move them: a Module pointer must not be kept after the lock is released.
std::vector<Module> modules;
uint32_t nextSerial = 1;

// Only ASCII letters are folded, and both strings must end together, so a prefix does not match.
bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

Module* FindByName(const char* name) {
  for (Module& m : modules)
    if (SameName(m.name, name)) return &m;
  return nullptr;
}

// The loaded module behind a handle, or nullptr.
Module* FindByHandle(HMODULE handle) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if ((v & (uintptr_t{0xFF} << 56)) != kModuleTag || v == kProgramModule) return nullptr;
  const size_t slot = v & 0xFFFF;
  const uint32_t serial = uint32_t((v >> 16) & 0xFFFFFFFFu);
  if (slot >= modules.size()) return nullptr;
  Module& m = modules[slot];
  if (m.references <= 0 || m.serial != serial) return nullptr;
  return &m;
}

// `m` must be an element of `modules`, since the slot comes from its distance to the first
// element. Serial 3 in slot 2 gives 0x4D00000000030002.
HMODULE HandleOf(const Module& m) {
  const uintptr_t slot = uintptr_t(&m - modules.data());
  return reinterpret_cast<HMODULE>(kModuleTag | (uintptr_t{m.serial} << 16) | slot);
}


}  // namespace

BOOL RegisterModule(const char* name, const std::vector<ModuleExport>& exports) {
  if (!name || !*name) return FALSE;
  std::lock_guard<std::mutex> lock(registryMutex);
  Module* m = FindByName(name);
  if (!m) {
    if (modules.size() >= 0xFFFF) return FALSE;
    modules.push_back(Module{});
    m = &modules.back();
    m->name = name;
  }
  // Registering a known name again replaces its exports but keeps its serial, references and
  // hidden flag, so handles already given out stay valid and see the new list.
  m->exports.clear();
  for (const ModuleExport& e : exports)
    if (e.name) m->exports.emplace_back(e.name, e.proc);
  return TRUE;
}

void SetModuleHidden(const char* name, bool hidden) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(registryMutex);
  if (Module* m = FindByName(name)) m->hidden = hidden;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName || !*fileName) return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex);
  Module* m = FindByName(fileName);
  if (!m || m->hidden) return nullptr;
  // Only the first load takes a new serial; further loads return the same handle. After the last
  // FreeLibrary, a later load gets a different serial, so FindByHandle refuses the old handle.
  if (m->references == 0) m->serial = nextSerial++;
  ++m->references;
  return HandleOf(*m);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!procName) return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex);
  Module* m = FindByHandle(module);
  if (!m) return nullptr;
  for (const auto& [name, proc] : m->exports)
    if (name == procName) return proc;  // export names are case-sensitive, as on Windows
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> lock(registryMutex);
  Module* m = FindByHandle(module);
  if (!m) return FALSE;
  if (--m->references == 0) m->serial = 0;
  return TRUE;
}

// Adds no reference, so the result needs no FreeLibrary and stops working once the loads are
// released.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return reinterpret_cast<HMODULE>(kProgramModule);
  std::lock_guard<std::mutex> lock(registryMutex);
  Module* m = FindByName(moduleName);
  if (!m || m->references <= 0) return nullptr;
  return HandleOf(*m);
}

}  // namespace win
