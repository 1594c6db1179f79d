/*
 * Lets one run of the program ask other running processes of the same program file to end, and
 * lets each process listen for that request. A listening process creates a manual-reset event
 * named after its own process id and waits on it in a detached thread, which then calls the given
 * function. The asking side turns the target into a full long path, lists processes, and keeps a
 * handle to each one whose image path matches without regard to case. It then checks every 50 ms
 * for up to 15 seconds, setting each event once it exists, and ends by force those still running.
 * Off Windows, listening does nothing and asking prints a message and returns 2.
 */
#include "server/selesai.h"

#include <iostream>

#ifdef _WIN32
#include "base/win.h"
// after windows.h
#include <tlhelp32.h>

#include <chrono>
#include <thread>
#include <vector>
#endif

namespace pundira {

#ifdef _WIN32

namespace {

std::wstring namaEvent(DWORD pid) { return L"Local\\Pundira-selesai-" + std::to_wstring(pid); }

// One spelling for a path: whole, long names, so that two ways of writing the same
// program file compare equal.
std::wstring jalurUtuh(const std::wstring& p) {
  // 32768 wide characters is the longest path Windows allows. A zero result, or a result at least
  // the buffer size (the size it would need), falls back to the less resolved form.
  std::wstring full(32768, L'\0');
  DWORD n = GetFullPathNameW(p.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return p;
  full.resize(n);
  std::wstring lng(32768, L'\0');
  n = GetLongPathNameW(full.c_str(), lng.data(), static_cast<DWORD>(lng.size()));
  // GetLongPathNameW fails for a path that does not exist; the full form is still returned then.
  if (n == 0 || n >= lng.size()) return full;
  lng.resize(n);
  return lng;
}

bool jalurSama(const std::wstring& a, const std::wstring& b) {
  // Ordinal comparison ignoring case, with no locale rules, so C:\X\APP.EXE equals c:\x\app.exe.
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// One matching process: h stays open until the end of mintaSelesai; diminta is set once its event
// was set, and selesai once its handle is signalled.
struct Salinan {
  DWORD pid;
  HANDLE h;
  bool diminta = false;
  bool selesai = false;
};

}  // namespace

void dengarPermintaanSelesai(void (*selesai)()) {
  // Manual reset and initially unset, so a SetEvent stays visible to the wait however late it
  // comes.
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, namaEvent(GetCurrentProcessId()).c_str());
  if (!ev) return;  // the installer then ends this copy by force after its wait
  std::thread([ev, selesai] {
    // A failed wait returns without calling selesai, leaving the process running.
    if (WaitForSingleObject(ev, INFINITE) != WAIT_OBJECT_0) return;
    std::cout << "Pundira diminta berhenti (pemasangan atau penghapusan program). Menunggu "
                 "permintaan yang sedang berjalan..."
              << std::endl;
    selesai();
  }).detach();
}

int mintaSelesai(const std::string& program) {
  std::wstring target;
  if (program.empty()) {
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A module path that fails or does not fit gives exit status 1.
    if (n == 0 || n >= buf.size()) return 1;
    buf.resize(n);
    target = buf;
  } else {
    target = wide(program);
  }
  target = jalurUtuh(target);

  std::vector<Salinan> copies;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) {
    std::cout << "Daftar proses tidak bisa dibaca: " << winErrText(GetLastError()) << std::endl;
    return 1;
  }
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof pe;
  for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
    // Skips this process, so asking never stops the asker, and skips process id 0.
    if (pe.th32ProcessID == GetCurrentProcessId() || pe.th32ProcessID == 0) continue;
    // Other users' processes cannot be opened, and are not ours to stop.
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                           FALSE, pe.th32ProcessID);
    if (!h) continue;
    std::wstring image(32768, L'\0');
    DWORD n = static_cast<DWORD>(image.size());
    // n goes in as the buffer size and comes back as the number of characters written.
    if (QueryFullProcessImageNameW(h, 0, image.data(), &n) && n > 0) {
      image.resize(n);
      if (jalurSama(jalurUtuh(image), target)) {
        // The handle is kept, and the continue skips the CloseHandle below; the final loop closes
        // it.
        copies.push_back({pe.th32ProcessID, h});
        continue;
      }
    }
    CloseHandle(h);
  }
  CloseHandle(snap);
  if (copies.empty()) {
    std::cout << "Tidak ada Pundira yang sedang berjalan dari " << utf8(target) << "." << std::endl;
    return 0;
  }

  // A copy still loading its data has not opened its event yet: asked again until it
  // has, or until the time is up.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Each pass first checks for an exit with a zero wait. A process whose event does not exist yet
  // stays unasked and is tried again on the next pass.
  for (;;) {
    bool semua = true;
    for (auto& c : copies) {
      if (c.selesai) continue;
      if (WaitForSingleObject(c.h, 0) == WAIT_OBJECT_0) {
        c.selesai = true;
        std::cout << "Pundira (proses " << c.pid << ") sudah berhenti." << std::endl;
        continue;
      }
      semua = false;
      if (!c.diminta) {
        if (HANDLE ev = OpenEventW(EVENT_MODIFY_STATE, FALSE, namaEvent(c.pid).c_str())) {
          // Counts as asked only when SetEvent succeeded; otherwise the event is reopened next
          // pass.
          c.diminta = SetEvent(ev) != 0;
          CloseHandle(ev);
          if (c.diminta)
            std::cout << "Meminta Pundira (proses " << c.pid << ") berhenti..." << std::endl;
        }
      }
    }
    // Ends when every copy has stopped or 15 seconds have passed, about 300 passes of 50 ms at
    // most.
    if (semua || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  int status = 0;
  for (auto& c : copies) {
    if (!c.selesai) {
      std::cout << "Pundira (proses " << c.pid
                << ") tidak berhenti dalam 15 detik; dihentikan paksa." << std::endl;
      // Status becomes 1 when termination fails or the process has not ended within 5 seconds.
      if (!TerminateProcess(c.h, 1) || WaitForSingleObject(c.h, 5000) != WAIT_OBJECT_0) status = 1;
    }
    CloseHandle(c.h);
  }
  return status;
}

#else

void dengarPermintaanSelesai(void (*)()) {}

int mintaSelesai(const std::string&) {
  std::cerr << "-selesai hanya ada di Pundira untuk Windows." << std::endl;
  return 2;
}

#endif

}  // namespace pundira
