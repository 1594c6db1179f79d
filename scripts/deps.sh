#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, testing and running.
# Safe to run again: it only installs what is missing.
set -euo pipefail
need=()
pkgs=(g++ cmake make pkg-config libmicrohttpd-dev libcurl4-openssl-dev libssl-dev libzip-dev
      libsimdjson-dev libutf8proc-dev libdeflate-dev ca-certificates)
if [ "${1:-}" = "--test" ]; then
  # cpp-httplib is the tests' HTTP client only.
  pkgs+=(libgtest-dev libbenchmark-dev faketime chromium poppler-utils libcpp-httplib-dev zlib1g-dev
         libbrotli-dev zip unzip iproute2 curl)
  # A machine may carry Node.js from elsewhere (with its own npm): use what is there.
  command -v node >/dev/null || pkgs+=(nodejs)
  command -v npm >/dev/null || pkgs+=(npm)
fi
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ "${#need[@]}" -gt 0 ]; then
  echo "Memasang paket: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
if [ "${1:-}" = "--test" ]; then
  cd "$(dirname "$0")/.."
  # Every package the lock file names must be there: one added later (a checkout that
  # already had node_modules) would otherwise be missing until someone ran npm ci.
  missing=$(node -e 'const l=require("./package-lock.json");const fs=require("fs");
    for (const k of Object.keys(l.packages||{})) if (k && !fs.existsSync(k)) { console.log(k); break; }')
  if [ -n "$missing" ]; then
    # Never let a tool fetch a browser of its own: the tests drive Debian's chromium.
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent
  fi
fi
