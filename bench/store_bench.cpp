// In-process timings on a data folder: summaries, encoding the store, decoding
// data.json, the start-up load with and without the check of the chain of saves, and
// one save with and without fsync and with the chain's line. Prints JSON lines:
//   {"name": ..., "median_ms": ..., "p95_ms": ..., "max_ms": ..., "runs": N}
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/files.h"
#include "fees/accounting.h"
#include "fees/fees.h"
#include "gdrive/gdrive.h"
#include "store/store.h"

namespace {

void measure(const char* name, int runs, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))];
  };
  std::printf("{\"name\":\"%s\",\"median_ms\":%.3f,\"p95_ms\":%.3f,\"max_ms\":%.3f,\"runs\":%d}\n",
              name, at(0.5), at(0.95), ms.back(), runs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pundira;
  if (argc < 2) {
    std::fprintf(stderr, "usage: store_bench DATADIR [runs]\n");
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 15;
  // Work on a copy so the data folder given stays as generated.
  std::string dir = std::string(argv[1]) + "/store-bench";
  makeDirs(dir);
  std::string text;
  if (!readFile(std::string(argv[1]) + "/data.json", text)) return 1;
  atomicWrite(dir + "/data.json", text, false);
  Db db(dir);
  if (std::string e = db.load(); !e.empty()) {
    std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  std::printf("{\"name\":\"data.json bytes\",\"value\":%zu}\n", text.size());
  measure("summaries", runs, [&] { summaries(db.s, 12); });
  measure("encode store", runs, [&] { encodeStore(db.s); });
  simdjson::dom::parser p;
  measure("decode data.json", runs, [&] {
    Store s;
    decodeStore(p, text, s);
  });
  measure("load (read + decode)", runs, [&] { db.load(); });
  {
    // The handlers as the frame runs them, without the HTTP around them.
    std::lock_guard<std::mutex> lock(db.mu);
    User admin = db.s.users.front();
    Request req;
    req.query.emplace_back("pay", "0");
    Ctx c0{db, db.s, &admin, req};
    size_t bytes = 0;
    measure("state snapshot pay=0 (handler)", runs,
            [&] { bytes = std::get<Json>(hState(c0)).text.size(); });
    std::printf("{\"name\":\"state snapshot pay=0 bytes\",\"value\":%zu}\n", bytes);
    Request full;
    Ctx c1{db, db.s, &admin, full};
    measure("state snapshot (handler)", runs,
            [&] { bytes = std::get<Json>(hState(c1)).text.size(); });
    std::printf("{\"name\":\"state snapshot bytes\",\"value\":%zu}\n", bytes);
    const Student* st = nullptr;
    for (const auto& x : db.s.students)
      if (x.status == "aktif") st = &x;
    std::string body = "{\"studentId\":" + std::to_string(st->id) + ",\"tgl\":\"" + tanggal(now()) +
                       "\",\"items\":[{\"jenis\":\"lama\",\"jumlah\":900000000000}]}";
    measure("refused payment (handler + reload)", runs, [&] {
      Ctx c{db, db.s, &admin, full};
      Payment p;
      if (!decodeRequest(body, p).typeErr.empty()) std::abort();
      if (!std::holds_alternative<apiErr>(hPayment(c, p))) std::abort();
      db.load();
    });
  }
  // Start-up with and without the check of the chain of saves (hashing the bytes
  // loaded, reading audit/rantai.log), each on a store of its own as at a start.
  measure("start-up load without the chain check", runs, [&] {
    Db d(dir);
    d.load();
  });
  measure("start-up load with the chain check", runs, [&] {
    Db d(dir);
    d.bukaRantai();
    d.load();
  });
  measure("sha256 of data.json", runs, [&] { sha256Hex(text); });
  {
    // What every save adds for devices that fetch only changes: a look at every record.
    Jurnal j;
    Store s = db.s;
    j.mulai(s);
    measure("journal: one save's look at every record", runs, [&] {
      s.meta.rev++;
      j.catat(s, 0);
    });
  }
  db.durable = true;
  measure("save with fsync", runs, [&] { db.save(); });
  {
    // The saves above went without a chain; a chain started now has nothing to find.
    removeFile(dir + "/audit/rantai.log");
    Db d(dir);
    d.bukaRantai();
    d.load();
    measure("save with fsync and the chain line", runs, [&] { d.save(); });
  }
  db.durable = false;
  measure("save without fsync", runs, [&] { db.save(); });
  // A Drive backup holds the store lock only while it reads data.json, as here.
  std::string data;
  measure("Drive backup: store lock held (read data.json)", runs, [&] {
    std::lock_guard<std::mutex> g(db.mu);
    readFile(db.path("data.json"), data);
  });
  measure("Drive backup: pack and check (no lock)", runs, [&] {
    Paket pk;
    if (!buatZip(data, now(), pk).empty()) std::abort();
  });
  return 0;
}
