// The routes outside the JSON request frame (static client files, /img/, /api/alamat),
// the route table, and the network addresses shown to other devices.
#pragma once
#include <string>
#include <vector>

#include "api/frame.h"

namespace pundira {

// The JSON API's route table: the fee office's routes and the optional modules'.
std::vector<Route> routes();
std::vector<Route> routesModul();

// HTTP addresses (http://a.b.c.d:port) of this computer's private IPv4 addresses.
std::vector<std::string> lanURLs(int port);

// Registers /img/, /api/alamat and the static files. boundPort is read at request time.
void registerServing(Router& router, Db& db, const int& boundPort);

}  // namespace pundira
