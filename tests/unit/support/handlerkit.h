// Calls API handlers in-process the way the request frame does: a Db in a temp
// folder, a signed-in user inside the store, the global lock held, and on a
// writing call either a save (success) or a reload from data.json (any error).
#pragma once
#include <string>

#include "api/frame.h"
#include "support/sandbox.h"

namespace pundira::testkit {

struct Answer {
  int status = 0;
  std::string text;  // the JSON answer, or the error message
};

class HandlerKit {
 public:
  // A fresh data folder with a school (ta 2025/2026 from 2025-07), one admin
  // (id 1, "Bu Admin") and one counter clerk (id 2, "Pak Petugas"), saved once.
  HandlerKit();

  Db& db() { return *db_; }
  Store& s() { return db_->s; }
  const std::string& dir() const { return box_.dir(); }

  // Runs h as a writing route for the user with that id (0: no user).
  Answer call(Handler h, const std::string& body, int64_t userId = 1);
  // Makes the store's current content the saved one.
  void simpan();

 private:
  pundira::testing::Sandbox box_;
  std::unique_ptr<Db> db_;
};

// The value under a key of a JSON answer ("" when missing), e.g. field(a, "no").
std::string field(const std::string& json, const std::string& key);

}  // namespace pundira::testkit
