// The route tables: the JSON API, and the routes that serve the client (its files,
// the school's pictures, the address list), and the network addresses shown to other
// devices.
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

// /img/, /api/alamat and the client files. boundPort is read at request time.
std::vector<Route> routesServing(const int& boundPort);

}  // namespace pundira
