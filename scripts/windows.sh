#!/usr/bin/env bash
# Builds dist/pundira.exe, the program for the school's Windows PC, cross-compiled on
# Debian 12 with mingw-w64. One file: the C and C++ runtimes are linked in statically
# and the client files are embedded as in the Linux build. Then dist/pundira-setup.exe,
# its installer (installer/pundira.nsi, with Debian's NSIS).
#
# The libraries it needs are built from Debian's own source packages, at the versions
# Debian 12 ships, once, into a cache outside the repository (keyed by those versions
# and the compiler's), so later runs only build the program itself.
#   scripts/windows.sh          build dist/pundira.exe and dist/pundira-setup.exe
#   scripts/windows.sh --test   the same, and also install wine64 for the smoke tests
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=2

# ---- tools -------------------------------------------------------------------------
pkgs=(g++-mingw-w64-x86-64-posix dpkg-dev cmake make pkg-config xz-utils bzip2 nsis)
[ "${1:-}" = "--test" ] && pkgs+=(wine64)
need=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
# apt-get source needs a deb-src line for the suites the machine installs from.
srcfile=/etc/apt/sources.list.d/pundira-src.sources
added_src=0
if [ ! -f "$srcfile" ]; then
  $SUDO tee "$srcfile" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  added_src=1
fi
if [ "${#need[@]}" -gt 0 ] || [ "$added_src" = 1 ]; then
  echo "Memasang paket: ${need[*]:-}"
  $SUDO apt-get update -qq
  [ "${#need[@]}" -gt 0 ] &&
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib

# ---- libraries, from Debian 12's source packages ------------------------------------
# Pinned: the versions bookworm ships, so the .exe carries the same code as the Linux
# build's packages.
srcs=(zlib=1:1.2.13.dfsg-1 libzip=1.7.3-1 libmicrohttpd=0.9.75-6 libdeflate=1.14-1
      utf8proc=2.8.0-1 simdjson=3.0.1-1)
# Raise when the way the libraries are built changes, so the cache is rebuilt.
recipe=2
key=$(printf '%s\n' "${srcs[@]}" "$($CXX -dumpfullversion)" "$recipe" |
      sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/pundira-win
prefix=$cache/deps-$key
flags="-O2 -ffunction-sections -fdata-sections"

build_deps() {
  local work=$cache/work-$key
  rm -rf "$work" "$prefix"
  mkdir -p "$work" "$prefix/lib" "$prefix/include"
  cd "$work"
  # The package lists may predate the deb-src line (an earlier run cut short): once more
  # after an update.
  apt-get source -qq "${srcs[@]}" >apt-source.log 2>&1 ||
    { $SUDO apt-get update -qq && apt-get source -qq "${srcs[@]}" >apt-source.log 2>&1; } ||
    { cat apt-source.log; exit 1; }

  # zlib, utf8proc, libdeflate and simdjson are a handful of C/C++ files each: compiled
  # directly, without their build systems' tests and tools.
  lib() {  # lib NAME COMPILER FILES... : objects into $prefix/lib/libNAME.a
    local name=$1 cc=$2
    shift 2
    mkdir -p "obj-$name"
    local f objs=()
    for f in "$@"; do objs+=("obj-$name/$(echo "$f" | tr / _).o"); done
    for f in "$@"; do echo "$cc $flags -c $f -o obj-$name/$(echo "$f" | tr / _).o"; done |
      xargs -P"$jobs" -I{} sh -c '{}'
    rm -f "$prefix/lib/lib$name.a"
    $AR rcs "$prefix/lib/lib$name.a" "${objs[@]}"
  }
  (cd zlib-*/ && lib z "$CC" \
     adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c \
     inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c &&
   cp zlib.h zconf.h "$prefix/include/")
  (cd utf8proc-*/ && lib utf8proc "$CC -DUTF8PROC_STATIC" utf8proc.c && cp utf8proc.h "$prefix/include/")
  (cd libdeflate-*/ && lib deflate "$CC -I." lib/*.c lib/x86/*.c && cp libdeflate.h "$prefix/include/")
  (cd simdjson-*/singleheader && lib simdjson "$CXX -std=c++17" simdjson.cpp &&
   cp simdjson.h "$prefix/include/")

  # libzip: its own CMake build, deflate only (no encryption, bzip2, lzma or zstd).
  cmake -S libzip-*/ -B build-zip -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$CC" \
    -DCMAKE_RC_COMPILER=$host-windres -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DBUILD_SHARED_LIBS=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >zip.log 2>&1 || { cat zip.log; exit 1; }
  cmake --build build-zip -j"$jobs" >>zip.log 2>&1 && cmake --install build-zip >>zip.log 2>&1 ||
    { cat zip.log; exit 1; }

  # libmicrohttpd: its autotools build, without HTTPS (the program serves plain HTTP on
  # the school's network), documentation or examples.
  (cd libmicrohttpd-*/ && ./configure --host=$host --prefix="$prefix" --enable-static \
     --disable-shared --disable-https --disable-doc --disable-examples --disable-curl \
     --disable-nls --without-gnutls --with-threads=auto CFLAGS="$flags" >../mhd.log 2>&1 &&
   make -C src/microhttpd -j"$jobs" install >>../mhd.log 2>&1 &&
   make -C src/include install >>../mhd.log 2>&1) || { cat mhd.log; exit 1; }

  rm -rf "$work"
  touch "$prefix/.ready"
}

t0=$(date +%s)
# Several checkouts on one machine share the cache: one builds, the others wait for it.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ ! -f "$prefix/.ready" ]; then
  echo "== Membangun pustaka untuk Windows (sekali saja) di $prefix"
  (build_deps)
  # Older builds of the libraries are of no further use.
  find "$cache" -mindepth 1 -maxdepth 1 ! -name "deps-$key" ! -name .lock -exec rm -rf {} +
fi
flock -u 9
t1=$(date +%s)

# ---- the program ---------------------------------------------------------------------
cmake -S "$root" -B "$root/build-win" -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64.cmake" \
  -DPUNDIRA_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DPUNDIRA_TESTS=OFF >/dev/null
cmake --build "$root/build-win" -j"$jobs" --target pundira
mkdir -p "$root/dist"
cp "$root/build-win/pundira.exe" "$root/dist/pundira.exe"
t2=$(date +%s)

# ---- the installer -------------------------------------------------------------------
versi=$(sed -n 's/.*kVersi = "\(.*\)";.*/\1/p' "$root/base/version.h")
makensis -V2 -DVERSI="$versi" -DEXE="$root/dist/pundira.exe" \
  -DOUT="$root/dist/pundira-setup.exe" "$root/installer/pundira.nsi"
t3=$(date +%s)
echo "dist/pundira.exe: $(stat -c %s "$root/dist/pundira.exe") byte," \
  "dist/pundira-setup.exe: $(stat -c %s "$root/dist/pundira-setup.exe") byte" \
  "(pustaka $((t1 - t0)) s, program $((t2 - t1)) s, pemasang $((t3 - t2)) s)"
