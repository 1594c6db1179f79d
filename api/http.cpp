#include "api/http.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include "base/json.h"

namespace pundira {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Header names are compared without case.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

const std::string* first(const Fields& fs, std::string_view name, bool fold) {
  for (const auto& [k, v] : fs)
    if (fold ? sameName(k, name) : k == name) return &v;
  return nullptr;
}

}  // namespace

std::string Request::header(std::string_view name) const {
  const std::string* v = first(headers, name, true);
  return v ? *v : std::string();
}

std::vector<std::string_view> Request::headerValues(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) out.emplace_back(v);
  return out;
}

bool Request::hasParam(std::string_view name) const { return first(query, name, false); }

std::string Request::param(std::string_view name) const {
  const std::string* v = first(query, name, false);
  return v ? *v : std::string();
}

bool Request::fromLoopback() const {
  return peer == "::1" || peer.rfind("127.", 0) == 0 || peer.rfind("::ffff:127.", 0) == 0;
}

void Response::setHeader(std::string_view name, std::string value) {
  std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

void Response::addHeader(std::string_view name, std::string value) {
  headers.emplace_back(std::string(name), std::move(value));
}

std::string Response::header(std::string_view name) const {
  const std::string* v = first(headers, name, true);
  return v ? *v : std::string();
}

void Response::setBody(std::string text, std::string_view contentType) {
  body = std::move(text);
  setHeader("Content-Type", std::string(contentType));
}

void Response::redirect(std::string location, int code) {
  status = code;
  setHeader("Location", std::move(location));
}

void notFound(Response& res) {
  res.status = 404;
  res.setBody("404 page not found\n", "text/plain; charset=utf-8");
}

void writeJSON(Response& res, int status, std::string&& json) {
  res.status = status;
  res.setHeader("Cache-Control", "no-store");
  json.push_back('\n');
  res.setBody(std::move(json), "application/json; charset=utf-8");
}

void writeJSON(Response& res, int status, std::string_view json) {
  writeJSON(res, status, std::string(json));
}

void writeError(Response& res, int status, std::string_view msg) {
  JsonWriter w;
  w.beginObject();
  w.key("error");
  w.string(msg);
  w.endObject();
  writeJSON(res, status, w.out());
}

void Router::exact(std::string path, HttpHandler h, size_t maxBody, HttpGate gate) {
  routes_.push_back(HttpRoute{std::move(path), false, maxBody, std::move(gate), std::move(h)});
}

void Router::prefix(std::string path, HttpHandler h, size_t maxBody, HttpGate gate) {
  routes_.push_back(HttpRoute{std::move(path), true, maxBody, std::move(gate), std::move(h)});
}

const HttpRoute* Router::find(std::string_view path) const {
  const HttpRoute* best = nullptr;
  for (const auto& r : routes_) {
    if (!r.prefix) {
      if (r.path == path) return &r;
    } else if (path.substr(0, r.path.size()) == r.path) {
      if (!best || r.path.size() > best->path.size()) best = &r;
    }
  }
  return best;
}

// ---- The engine: cpp-httplib, reached only from here.

struct HttpServer::Engine {
  httplib::Server svr;
};

namespace {

void tooLarge(Response& res) {
  writeError(res, 400, "data terlalu besar");
  res.setHeader("Connection", "close");
}

void serve(const Router& router, const httplib::Request& hr, httplib::Response& hres,
           const httplib::ContentReader* reader) {
  Request req;
  req.method = hr.method;
  req.path = hr.path;
  for (const auto& [k, v] : hr.params) req.query.emplace_back(k, v);
  for (const auto& [k, v] : hr.headers) req.headers.emplace_back(k, v);
  req.peer = hr.remote_addr;
  Response res;
  const HttpRoute* r = router.find(req.path);
  if (!r) {
    notFound(res);
  } else if (r->gate && r->gate(req, res)) {
  } else {
    bool big = false;
    if (reader) {
      // Counted on the bytes actually read: a chunked or compressed body has no
      // trustworthy Content-Length.
      bool read = (*reader)([&](const char* data, size_t n) {
        if (req.body.size() + n > r->maxBody) {
          big = true;
          return false;
        }
        req.body.append(data, n);
        return true;
      });
      big = big || !read;
    } else {
      big = hr.body.size() > r->maxBody;
      req.body = hr.body;
    }
    if (big)
      tooLarge(res);
    else
      r->handler(req, res);
  }
  hres.status = res.status;
  std::string type;
  for (auto& [k, v] : res.headers) {
    if (sameName(k, "Content-Type"))
      type = v;
    else
      hres.set_header(k, v);
  }
  hres.set_content(std::move(res.body), type.empty() ? "text/plain" : type);
}

// Only SO_REUSEADDR: the library's default SO_REUSEPORT would let a second program
// bind the same port, and two copies would then share one school's counter.
void socketOptions(int sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

HttpServer::HttpServer() : engine_(std::make_unique<Engine>()) {
  httplib::Server& svr = engine_->svr;
  // Sign-ins that wait out their throttle, idle keep-alive connections and slow
  // clients each hold a worker; a large pool keeps the cashier's requests flowing.
  svr.new_task_queue = [] { return new httplib::ThreadPool(64); };
  svr.set_keep_alive_max_count(100);
  svr.set_keep_alive_timeout(5);
  svr.set_read_timeout(60);
  svr.set_write_timeout(60);
  svr.set_payload_max_length(static_cast<size_t>(-1));
  svr.set_socket_options(socketOptions);
  // An answer goes out as headers then body; with Nagle's algorithm the body waits
  // for the client's delayed acknowledgement, some 40 ms on every request.
  svr.set_tcp_nodelay(true);
  svr.set_exception_handler(
      [](const httplib::Request&, httplib::Response& hres, std::exception_ptr) {
        Response res;
        writeError(res, 500, "kesalahan tak terduga");
        hres.status = 500;
        hres.set_content(res.body, "application/json; charset=utf-8");
      });
  auto plain = [this](const httplib::Request& req, httplib::Response& res) {
    serve(router_, req, res, nullptr);
  };
  auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader& reader) {
    serve(router_, req, res, &reader);
  };
  svr.Get(".*", plain);
  svr.Options(".*", plain);
  svr.Post(".*", withBody);
  svr.Put(".*", withBody);
  svr.Patch(".*", withBody);
  svr.Delete(".*", withBody);
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
  if (port == 0) return engine_->svr.bind_to_any_port(host);
  return engine_->svr.bind_to_port(host, port) ? port : -1;
}

bool HttpServer::listen() { return engine_->svr.listen_after_bind(); }

void HttpServer::stop() { engine_->svr.stop(); }

bool HttpServer::running() const { return engine_->svr.is_running(); }

}  // namespace pundira
