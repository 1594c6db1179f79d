// Calls the API in-process through the request frame's socket-free dispatch(), with
// the program's own route table: a Db in a temp folder and a session for the user
// of the call, so each call is checked, decoded, run, saved or rolled back exactly
// as a request over HTTP is.
#pragma once
#include <memory>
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

  // Sends body to the route of that path (as a GET when the body is empty and the
  // route only reads) for the user with that id (0: nobody signed in).
  Answer call(const std::string& path, const std::string& body, int64_t userId = 1);
  Frame& frame() { return *frame_; }
  // Makes the store's current content the saved one.
  void simpan();

 private:
  pundira::testing::Sandbox box_;
  std::unique_ptr<Db> db_;
  std::unique_ptr<Frame> frame_;
};

// The value under a key of a JSON answer ("" when missing), e.g. field(a, "no").
std::string field(const std::string& json, const std::string& key);

}  // namespace pundira::testkit
