#!/usr/bin/env bash
# Cross-builds one library the Windows program links, from Debian's source
# package, as a static library installed into PREFIX:
#   cmake/windows-deps.sh PREFIX PACKAGE
# PACKAGE is the Debian source package (libogg, flac, libvorbis, opus, libsndfile,
# libsoxr); libraries it needs must already be in PREFIX. The source is fetched
# once into PREFIX/src and kept; the build starts from an empty folder every time,
# so a run that failed or was stopped leaves nothing the next run trips over.
set -euo pipefail

prefix=$1
package=$2
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/mingw-w64.cmake
source_dir=$prefix/src/$package
build_dir=$prefix/build/$package
jobs=${JOBS:-$(nproc)}

fetch() {
  [[ -d $source_dir ]] && return
  mkdir -p "$prefix/src"
  # Builds running side by side (make -j) take turns with apt.
  exec {lock}>"$prefix/src/.lock"
  flock "$lock"
  if [[ ! -d $source_dir ]]; then
    # What a stopped download left behind.
    rm -rf "$prefix/src/.$package".*
    "$here/debian-sources.sh" "$package"
    download "$(mktemp -d "$prefix/src/.$package.XXXXXX")"
  fi
  exec {lock}>&-
}

download() {
  local into=$1
  # apt downloads as its own unprivileged user where that user may write.
  if [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1; then chown _apt "$into"; fi
  (cd "$into" && apt-get source -q --only-source "$package" >/dev/null)
  local unpacked=("$into"/*/)
  if [[ ${#unpacked[@]} -ne 1 ]]; then
    echo "windows-deps: apt-get source $package unpacked ${#unpacked[@]} folders" >&2
    exit 1
  fi
  mv "${unpacked[0]}" "$source_dir"
  rm -rf "$into"
}

# Each library builds only what the program links: no programs, tests,
# examples or documents, and no stack protector or fortify checks, which would
# pull in mingw's libssp without saying so in the libraries' pkg-config files.
options() {
  case $package in
    libogg) echo -DINSTALL_DOCS=OFF -DINSTALL_CMAKE_PACKAGE_MODULE=OFF ;;
    flac)
      echo -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF \
        -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON ;;
    libvorbis) echo -DINSTALL_CMAKE_PACKAGE_MODULE=OFF ;;
    opus)
      echo --disable-doc --disable-extra-programs --disable-stack-protector ;;
    libsndfile)
      echo -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF \
        -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_MANPAGES=OFF \
        -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DCMAKE_C_FLAGS=-DFLAC__NO_DLL ;;
    libsoxr)
      echo -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF ;;
    *)
      echo "windows-deps: no build known for $package" >&2
      exit 1 ;;
  esac
}

build() {
  local flags
  flags=$(options)
  rm -rf "$build_dir"
  # opus 1.3.1 ships its CMake files without one they include, but with a
  # ready configure script. That script turns on _FORTIFY_SOURCE unless it is
  # defined already.
  if [[ $package == opus ]]; then
    mkdir -p "$build_dir"
    # shellcheck disable=SC2086 # one option per word
    (cd "$build_dir" && "$source_dir/configure" --host=x86_64-w64-mingw32 \
      CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2 -D_FORTIFY_SOURCE=0" --prefix="$prefix" --disable-shared --enable-static \
      $flags) >"$build_dir.log" 2>&1 || fail configure
    make -C "$build_dir" -j "$jobs" >>"$build_dir.log" 2>&1 || fail build
    make -C "$build_dir" install >>"$build_dir.log" 2>&1 || fail install
    return
  fi
  # shellcheck disable=SC2086 # one option per word
  cmake -S "$source_dir" -B "$build_dir" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPACKWERK_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -Wno-dev $flags >"$build_dir.log" 2>&1 \
    || fail configure
  cmake --build "$build_dir" -j "$jobs" >>"$build_dir.log" 2>&1 || fail build
  cmake --install "$build_dir" >>"$build_dir.log" 2>&1 || fail install
}

fail() {
  echo "windows-deps: $1 of $package failed; the last lines of $build_dir.log:" >&2
  tail -n 30 "$build_dir.log" >&2
  exit 1
}

# libsoxr installs its pkg-config file only outside Windows.
describe_soxr() {
  cat >"$prefix/lib/pkgconfig/soxr.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version | sed 's/-[^-]*$//')
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
EOF
}

mkdir -p "$prefix/build" "$prefix/lib/pkgconfig"
fetch
build
if [[ $package == libsoxr ]]; then describe_soxr; fi
