// The program's own view of HTTP: a request, an answer, and a server that routes
// requests by exact path or by path prefix. Everything above this header (the JSON
// request frame, the handlers, the sessions, the static files, the Drive routes)
// speaks only these types; the HTTP library underneath stays in api/http.cpp.
//
// Thread rules: the server calls handlers from several threads at once, one request
// per thread; handlers bring their own locking. Routes are registered before listen()
// and never change afterwards.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pundira {

using Fields = std::vector<std::pair<std::string, std::string>>;

// One HTTP request as a handler sees it. The body has been read whole (within the
// route's limit) before the handler runs.
struct Request {
  std::string method;  // as sent, e.g. "GET"; HEAD is routed as GET
  std::string path;    // percent-decoded, without the query
  Fields query;        // decoded query parameters in order
  Fields headers;      // in order; names as sent
  std::string body;
  std::string peer;  // the connection's peer address ("127.0.0.1", "::1"), never a header

  // The first header of that name (names compared without case), or "".
  std::string header(std::string_view name) const;
  // Every value of the headers of that name, in order.
  std::vector<std::string_view> headerValues(std::string_view name) const;
  // Every entry of a comma-separated list over the headers of that name (Accept-
  // Encoding, If-None-Match), trimmed, empty ones left out.
  std::vector<std::string> headerList(std::string_view name) const;
  bool hasParam(std::string_view name) const;
  // The first query parameter of that name, or "".
  std::string param(std::string_view name) const;
  // Whether the peer is this computer itself (127.0.0.0/8, ::1, or ::ffff:127.x).
  bool fromLoopback() const;
};

// One HTTP answer. The content type is a header like any other; a handler that sets
// nothing answers 200 with an empty body.
struct Response {
  int status = 200;
  Fields headers;
  std::string body;

  // Replaces every header of that name with one value.
  void setHeader(std::string_view name, std::string value);
  // Adds a header next to the ones of the same name (Set-Cookie).
  void addHeader(std::string_view name, std::string value);
  // The first header of that name, or "".
  std::string header(std::string_view name) const;
  void setBody(std::string text, std::string_view contentType);
  void redirect(std::string location, int code);
};

using HttpHandler = std::function<void(const Request&, Response&)>;
// Looks at a request before its body is read. Returns true when it has answered (the
// body is then never read and the connection closes after the answer).
using HttpGate = std::function<bool(const Request&, Response&)>;

// Bodies larger than this are refused on routes that do not say otherwise.
inline constexpr size_t kSmallBody = 64u << 10;

struct HttpRoute {
  std::string path;
  bool prefix = false;  // matches every path that starts with `path`
  // The largest body taken with POST, PUT or PATCH; other methods take kSmallBody at
  // most. A larger body is refused with 400 and the connection closed.
  size_t maxBody = kSmallBody;
  HttpGate gate;  // may be empty
  HttpHandler handler;
};

// The route table: an exact path wins over prefixes, a longer prefix over a shorter.
class Router {
 public:
  void exact(std::string path, HttpHandler h, size_t maxBody = kSmallBody, HttpGate gate = {});
  void prefix(std::string path, HttpHandler h, size_t maxBody = kSmallBody, HttpGate gate = {});
  // The route for a path, or null.
  const HttpRoute* find(std::string_view path) const;

 private:
  std::vector<HttpRoute> routes_;
};

// The listening server. Owns the library's state; one per program (tests make more).
class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  Router& router() { return router_; }
  // Binds host:port (port 0: any free port). Returns the bound port, or -1 with errno set.
  int bind(const std::string& host, int port);
  // Serves until stop(); false when serving could not start.
  bool listen();
  // Ends listen() from another thread.
  void stop();
  // Whether listen() is serving.
  bool running() const;

 private:
  struct Engine;
  Router router_;
  std::unique_ptr<Engine> engine_;
};

// Which answers go out gzip-compressed, always only to a client whose Accept-Encoding
// takes gzip: to the devices on the network but not to this computer itself ("lan",
// the default: the main PC's own browser pays nothing for bytes), to every client
// ("selalu") or to none ("mati"). Set once at start-up from PUNDIRA_KOMPRESI.
enum class Compression { lan, always, off };
// Reads the setting's text ("lan", "selalu", "mati"; letter case and spaces ignored);
// false for any other text.
bool parseCompression(std::string_view text, Compression& out);
void setCompression(Compression c);
// Whether the setting compresses answers to this request's peer at all (the answer
// then depends on Accept-Encoding, and says so with Vary).
bool compressesFor(const Request& req);
// Whether an answer to this request goes out compressed: compressesFor(req) and the
// client's Accept-Encoding takes gzip.
bool gzipFor(const Request& req);
// The gzip form of data (libdeflate; level 1 is fast, 12 the smallest).
std::string gzip(std::string_view data, int level);
// Answers from this size up are compressed; below it the saving is not worth the
// time on either side.
inline constexpr size_t kCompressMin = 32u << 10;

// The answer for a path nobody serves: 404 "404 page not found".
void notFound(Response& res);

// Sets Content-Type "application/json; charset=utf-8" and Cache-Control "no-store"
// and writes the compact JSON followed by one newline.
void writeJSON(Response& res, int status, std::string_view json);
// The same, taking over the text so a large answer is not copied.
void writeJSON(Response& res, int status, std::string&& json);
// {"error": msg} with that status.
void writeError(Response& res, int status, std::string_view msg);

}  // namespace pundira
