// The program's own view of HTTP: a request, an answer, and a server that hands each
// request to one service. Everything above this header (the request frame, the
// handlers, the sessions, the static files, the Drive routes) speaks only these
// types; the HTTP library underneath stays in api/http.cpp.
//
// Thread rules: the server calls the service from several threads at once, one
// request per thread; the service brings its own locking.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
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

// What answers the requests: in the program, the request frame (api/frame.h).
class HttpService {
 public:
  virtual ~HttpService() = default;
  // Looks at a request before its body is read: the refusal to answer (the body is
  // then never read, and the connection closes after the answer), or nullopt with
  // the largest body to take in maxBody (a larger one is refused with 400 and the
  // connection closed).
  virtual std::optional<Response> admit(const Request& req, size_t& maxBody) = 0;
  // Answers a request whose body has been read whole.
  virtual Response respond(const Request& req) = 0;
};

// Bodies larger than this are refused where nothing says otherwise, and on every
// method other than POST, PUT and PATCH.
inline constexpr size_t kSmallBody = 64u << 10;

// The listening server. Owns the library's state; one per program (tests make more).
//
// Limits that keep one device from holding the others up: at most kPerAddress
// connections from one address (this computer itself is never capped, so the office
// PC's own browser is never locked out; an address at its cap is named on the console
// once a minute), and at most kBodyBudget bytes of request bodies held at once for
// one address (whatever its routes allow one request).
class HttpServer {
 public:
  explicit HttpServer(HttpService& service);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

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
  std::unique_ptr<Engine> engine_;
};

// Connections from one address at once (this computer's own are not counted): a
// school Wi-Fi behind a second router shows every phone as one address.
inline constexpr unsigned kPerAddress = 64;
// Request body bytes held at once for one address: about two of the largest body
// any route takes.
inline constexpr size_t kBodyBudget = 128u << 20;

// The headers every answer carries: no type sniffing, no referrer to other sites,
// and a content policy under which the client runs (its scripts are files of its
// own; its HTML strings carry style attributes) and no other site may frame it.
void addSecurityHeaders(Response& res);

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

// Whether If-None-Match names this tag (or "*"); weak and strong forms of a tag match.
bool etagMatches(const Request& req, std::string_view etag);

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
