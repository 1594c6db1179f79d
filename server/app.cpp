#include "server/app.h"

#ifdef _WIN32
#include "base/win.h"
#else
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "api/sessions.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/version.h"
#include "gdrive/gdrive.h"
#include "server/cli.h"
#include "server/instance.h"
#include "server/selesai.h"
#include "server/serve.h"

namespace pundira {

namespace {

const std::string kRule(62, '=');

[[noreturn]] void fatal(const std::string& msg) {
  std::cerr << formatLocal(now(), "%Y/%m/%d %H:%M:%S") << " " << msg << std::endl;
  std::_Exit(1);
}

#ifdef _WIN32
void openBrowser(const std::string& url) {
  // The address is our own (localhost and a port), never outside input. rundll32 is
  // named by its full path in the system folder, so no program of that name in the
  // current folder can stand in for it; no shell is involved.
  wchar_t sys[MAX_PATH];
  UINT n = GetSystemDirectoryW(sys, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  std::wstring exe = std::wstring(sys, n) + L"\\rundll32.exe";
  std::wstring cmd = L"\"" + exe + L"\" url.dll,FileProtocolHandler " + wide(url);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                     &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

// Ctrl+C, Ctrl+Break, closing the console window, signing off or shutting down, or the
// installer asking: the process ends once no request is inside the store lock, so no
// save is cut short (data.json would be whole anyway; this keeps the answer and the
// file in step).
Frame* stopFrame = nullptr;

void selesaiRapi(std::chrono::milliseconds batas) {
  // The door stays shut, so no request starts; the answer of the one that just left
  // the store is given a moment to go out.
  if (stopFrame && stopFrame->closeDoor(batas))
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::cout.flush();
  TerminateProcess(GetCurrentProcess(), 0);
}

BOOL WINAPI onConsoleEnd(DWORD) {
  // Windows allows a closing console some five seconds; a request that holds the lock
  // longer than that is cut off by the system either way.
  selesaiRapi(std::chrono::seconds(3));
  return TRUE;
}

// The installer waits up to 15 seconds before it ends a copy by force.
void onSelesaiDiminta() { selesaiRapi(std::chrono::seconds(12)); }
#else
void openBrowser(const std::string& url) {
  // The address is our own (localhost and a port), never outside input.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", &fa, nullptr, const_cast<char**>(argv), environ) == 0) {
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  }
  posix_spawn_file_actions_destroy(&fa);
}
#endif

// The system's text for a failed bind. Windows' C library has no text for the socket
// errors, so the usual ones get the words Linux uses.
std::string bindErrText(int e) {
#ifdef _WIN32
  if (e == EADDRINUSE) return "Address already in use";
  if (e == EADDRNOTAVAIL) return "Cannot assign requested address";
#endif
  return std::strerror(e);
}

std::string localURL(int port) { return "http://localhost:" + std::to_string(port); }

void alreadyRunning(int port, bool noOpen) {
  std::string url = localURL(port);
  std::cout << kRule << "\n"
            << " Aplikasi Pundira SUDAH BERJALAN di komputer ini.\n"
            << " Buka alamat berikut di browser:\n"
            << "   " << url << "\n\n"
            << " Menjalankan dua program sekaligus pada folder data yang sama\n"
            << " membuat nomor kuitansi kembar dan pembayaran bisa hilang,\n"
            << " jadi program kedua ini berhenti.\n"
            << kRule << std::endl;
  if (!noOpen) openBrowser(url);
  std::this_thread::sleep_for(std::chrono::seconds(8));
}

void banner(const std::string& dir, int port) {
  std::cout << kRule << "\n"
            << " APLIKASI PUNDIRA v" << kVersi << " sedang berjalan\n"
            << " Data disimpan di: " << dir << "\n"
            << " Buka di komputer ini : " << localURL(port) << "\n";
  for (const auto& u : lanURLs(port))
    std::cout << " Dari komputer/HP lain: " << u << " (harus satu jaringan/Wi-Fi)\n";
  std::cout << " JANGAN TUTUP jendela ini selama aplikasi dipakai.\n" << kRule << std::endl;
}

}  // namespace

int runApp(int argc, char** argv) {
#ifdef _WIN32
  // The banner and the messages are UTF-8; the console shows them right only when told.
  SetConsoleOutputCP(CP_UTF8);
#else
  // Requests run one at a time under the store lock, so one malloc arena costs no
  // waiting; with one arena per worker thread every reload of data.json left its
  // freed store behind in another arena and the program grew by the store's size
  // again and again (measured: 585 MB after six reloads of a 15 MB school).
  mallopt(M_ARENA_MAX, 1);
  // A roll-back builds a whole new store while the old one still lives. Fresh pages
  // are costly to fault in, so freed ones are kept for the next time (the peak is the
  // same either way): measured 20 ms instead of 77 ms for reloading a 15 MB school.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  std::string defaultData = joinPath(programDir(), "data");
  std::vector<std::string> args(argv + 1, argv + argc);
  Options opt;
  std::string err;
  bool help = false;
  if (!parseOptions(args, defaultData, opt, err, help)) {
    std::cerr << err;
    return help ? 0 : 2;
  }
  if (opt.selesai) return mintaSelesai(opt.selesaiProgram);
  if (const char* k = std::getenv("PUNDIRA_KOMPRESI"); k && *k) {
    Compression c;
    if (!parseCompression(k, c))
      fatal(std::string("PUNDIRA_KOMPRESI tidak dikenal: ") + k + " (pilih lan, selalu atau mati)");
    setCompression(c);
  }
  if (std::string e = makeDirs(opt.data); !e.empty()) fatal(e);
  // Before anything else reads or writes the folder. A copy that finds the lock taken
  // waits for the holder to name its port in .lock (it may still be loading), then
  // points there and stops, as for a copy found through .lock alone.
  std::string lockErr;
  switch (tahanFolderData(opt.data, lockErr)) {
    case FolderLock::held:
      break;
    case FolderLock::failed:
      fatal(lockErr);
    case FolderLock::busy: {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < until) {
        if (InstanceCheck other = instanceLainHidup(opt.data); other.alive) {
          alreadyRunning(static_cast<int>(other.lock.port), opt.noOpen);
          return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      fatal("Folder data " + opt.data + " sedang dipakai program lain.");
    }
  }
  warisiKodeInstalasi(opt.data);
  if (InstanceCheck other = instanceLainHidup(opt.data); other.alive) {
    alreadyRunning(static_cast<int>(other.lock.port), opt.noOpen);
    return 0;
  }

  static Db db(opt.data);
#ifdef _WIN32
  SetConsoleCtrlHandler(onConsoleEnd, TRUE);
  dengarPermintaanSelesai(onSelesaiDiminta);
#endif
  db.bukaRantai();
  if (std::string e = db.load(); !e.empty()) fatal(e);
  // What a restore would refuse only warns here: the school keeps working, and an
  // administrator sees the problem in a red band until it is put right.
  if (std::string m = db.periksaIsi(); !m.empty())
    std::cerr << formatLocal(now(), "%Y/%m/%d %H:%M:%S")
              << " PERINGATAN: isi data.json tidak sah: " << m
              << ". Aplikasi tetap berjalan; periksa data ini." << std::endl;
  // Sessions outlive a restart, as long as their users are still the ones who signed in.
  if (std::string w = muatSesi(opt.data, db.s.users); !w.empty())
    std::cerr << formatLocal(now(), "%Y/%m/%d %H:%M:%S") << " " << w << std::endl;
  db.backup("mulai");

  // Every request, and every other use of the store, goes through the frame.
  static Frame frame(db);
#ifdef _WIN32
  stopFrame = &frame;
#endif
  static int boundPort = 0;
  frame.add(routes());
  frame.add(routesModul());
  frame.add(routesGDrive());
  frame.add(routesServing(boundPort));
  pasangSumberCadangan(ringkasCadangan);
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::hours(6));
      frame.withStore([](Db& d) { d.backup("otomatis"); });
    }
  }).detach();
  static HttpServer svr(frame);

  int port = opt.port;
  std::string lastErr;
  bool bound = false;
  for (int i = 0; i < 10; i++, port++) {
    errno = 0;
    if (port <= 65535 && svr.bind("0.0.0.0", port) == port) {
      bound = true;
      break;
    }
    lastErr = "listen tcp :" + std::to_string(port) +
              ": bind: " + (errno ? bindErrText(errno) : "address not available");
  }
  if (!bound) fatal("Tidak bisa membuka port: " + lastErr);
  boundPort = port;
  frame.listenOn(port);
  jagaKunciInstance(opt.data, port);
  mulaiGDrive(frame, opt.data, muatInstalasi(opt.data), port);
  banner(opt.data, port);
  if (!opt.noOpen) openBrowser(localURL(port));
  if (!svr.listen()) fatal("server berhenti");
  return 0;
}

}  // namespace pundira
