// The single-instance check against real listeners, and the installation id files.
#include "server/instance.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/files.h"
#include "support/sandbox.h"

namespace pundira {
namespace {

using testing::Sandbox;

// A web server on a loopback port answering /api/alamat with a fixed status.
struct FixedServer {
  // The server, the thread running it, and the port it bound.
  httplib::Server svr;
  std::thread t;
  int port = 0;
  explicit FixedServer(int status) {
    svr.Get("/api/alamat", [status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(std::string(1 << 20, 'x'), "text/plain");  // never read by the probe
    });
    // Binding to a port picked by the system means parallel tests never collide on a fixed number.
    port = svr.bind_to_any_port("127.0.0.1");
    t = std::thread([this] { svr.listen_after_bind(); });
    while (!svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop ends listen_after_bind, and only after that can the thread be joined.
  ~FixedServer() {
    svr.stop();
    t.join();
  }
};

// A loopback port that was free a moment ago and has no listener now.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose, getsockname reads back its choice, and close frees the port
  // again.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// Builds a lock file naming a pid, a pc called "lain" and a port.
std::string lockText(int64_t pid, int port) {
  return "{\"pid\":" + std::to_string(pid) + ",\"pc\":\"lain\",\"port\":" + std::to_string(port) +
         ",\"waktu\":\"2025-08-17T10:00:00+07:00\"}";
}

// A 200 or a 404 both count as alive, but a 500 does not. A lock that names this very process is
// never alive, even with a server answering.
TEST(Instance, LiveOnlyWhenSomethingAnswersBelow500) {
  FixedServer ok200(200), notFound(404), broken(500);
  int nobody = freePort();
  struct {
    std::string name, lock;
    bool alive;
  } cases[] = {
      {"our own program answers", lockText(999999, ok200.port), true},
      {"another web server answering 404", lockText(999999, notFound.port), true},
      {"a server failing with 500", lockText(999999, broken.port), false},
      {"nothing listens on the port", lockText(999999, nobody), false},
      {"the lock names this very process", lockText(getpid(), ok200.port), false},
      {"port 0", lockText(999999, 0), false},
      {"negative port", lockText(999999, -5), false},
      {"damaged file", "{\"pid\":1,\"port\":", false},
      {"port of the wrong type", "{\"pid\":1,\"port\":\"8080\"}", false},
  };
  for (const auto& c : cases) {
    Sandbox box;
    box.write(".lock", c.lock);
    // Each case gets its own sandbox, so no lock file carries over between cases.
    EXPECT_EQ(instanceLainHidup(box.dir()).alive, c.alive) << c.name;
  }
  Sandbox empty;
  // A missing lock file means no other instance.
  EXPECT_FALSE(instanceLainHidup(empty.dir()).alive) << "no lock file";
  Sandbox box;
  box.write(".lock", lockText(999999, ok200.port));
  InstanceCheck got = instanceLainHidup(box.dir());
  // Even so, the check returns the lock it parsed, port and pc included.
  EXPECT_EQ(got.lock.port, ok200.port);
  EXPECT_EQ(got.lock.pc, "lain");
}

TEST(Instance, LockNamesThisProcessAndPort) {
  Sandbox box;
  // PUNDIRA_PC becomes the lock's pc. It is removed straight after the write so later tests do not
  // see it.
  setenv("PUNDIRA_PC", "KASIR-1", 1);
  tulisKunciInstance(box.dir(), 8081);
  unsetenv("PUNDIRA_PC");
  std::string text = box.read(".lock");
  EXPECT_NE(text.find("\"pid\":" + std::to_string(getpid())), std::string::npos) << text;
  EXPECT_NE(text.find("\"pc\":\"KASIR-1\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"port\":8081"), std::string::npos) << text;
  // After the write, no .lock.tmp is left behind.
  EXPECT_FALSE(std::filesystem::exists(box.path(".lock.tmp")));
  // A folder standing at the lock's name: the write fails silently.
  Sandbox blocked;
  std::filesystem::create_directory(blocked.path(".lock"));
  tulisKunciInstance(blocked.dir(), 8081);
  EXPECT_TRUE(std::filesystem::is_directory(blocked.path(".lock")));
  // When the write fails, the blocking folder is left as it was and no temporary file remains.
  EXPECT_FALSE(std::filesystem::exists(blocked.path(".lock.tmp")));
}

// The installation id is kept once per process, so its steps share one test.
TEST(Installation, InheritedFromDriveConfigOnceThenKept) {
  Sandbox config, data;
  // Points the config folder into a sandbox, so the test never touches the real one.
  setenv("XDG_CONFIG_HOME", config.dir().c_str(), 1);
  std::string file = config.path("AplikasiPundira/instalasi.json");

  warisiKodeInstalasi(data.dir());
  EXPECT_FALSE(std::filesystem::exists(file)) << "no gdrive.json: nothing to take over";
  data.write("gdrive.json", "{\"installId\":\"\"}");
  warisiKodeInstalasi(data.dir());
  // Nothing is written when gdrive.json is missing or its installId is empty.
  EXPECT_FALSE(std::filesystem::exists(file)) << "an empty installId is nothing to take over";

  data.write("gdrive.json", "{\"folderId\":\"x\",\"installId\":\"a1b2c3\"}");
  warisiKodeInstalasi(data.dir());
  EXPECT_EQ(config.read("AplikasiPundira/instalasi.json"), "{\"id\":\"a1b2c3\"}");
  // The created folder gets owner-only permissions, with nothing for the group or others.
  EXPECT_EQ(std::filesystem::status(config.path("AplikasiPundira")).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  data.write("gdrive.json", "{\"installId\":\"ffffff\"}");
  warisiKodeInstalasi(data.dir());
  EXPECT_EQ(config.read("AplikasiPundira/instalasi.json"), "{\"id\":\"a1b2c3\"}")
      << "an existing installation file is never replaced";
  // muatInstalasi gives the kept id, and a second call gives the same value.
  EXPECT_EQ(muatInstalasi(data.dir()), "a1b2c3");
  EXPECT_EQ(muatInstalasi(data.dir()), "a1b2c3");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace pundira
