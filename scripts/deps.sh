#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, testing and running.
# Safe to run again: it only installs what is missing.
set -euo pipefail
need=()
pkgs=(g++ cmake make pkg-config libcpp-httplib-dev libcurl4-openssl-dev libssl-dev libzip-dev
      libsimdjson-dev zlib1g-dev libbrotli-dev ca-certificates)
if [ "${1:-}" = "--test" ]; then
  pkgs+=(libgtest-dev libbenchmark-dev faketime chromium zip unzip iproute2 curl)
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
  if [ ! -d node_modules/playwright-core ]; then
    # Never let a tool fetch a browser of its own: the tests drive Debian's chromium.
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent
  fi
fi
