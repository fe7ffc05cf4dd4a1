#!/usr/bin/env bash
# Installs, from Debian's packages, what the machine lacks for one purpose:
#   scripts/ensure-deps.sh build   a C++ compiler and CMake (scripts/run.sh)
#   scripts/ensure-deps.sh test    also GoogleTest, Google Benchmark, tmux,
#                                  xterm with Xvfb, xdotool and its font,
#                                  python3, groff, mandoc, zsh (its completions'
#                                  test), clang with its fuzzer
#                                  runtime, clang-tidy, clang-format, GNU MPFR,
#                                  and for print mode's documents pdflatex
#                                  (texlive-latex-base), pdftotext and pandoc
#                                  (scripts/test.sh, .ci/run)
#   scripts/ensure-deps.sh tidy    a C++ compiler, CMake and clang-tidy
#                                  (scripts/tidy.sh)
#   scripts/ensure-deps.sh fuzz    clang with its fuzzer runtime and CMake
#                                  (scripts/fuzz.sh)
#   scripts/ensure-deps.sh format  clang-format (scripts/format.sh)
#   scripts/ensure-deps.sh cross   the aarch64 cross compiler, qemu-user and
#                                  the GoogleTest sources, with the build,
#                                  real-terminal and manual-page tools
#                                  (scripts/cross-test.sh)
#   scripts/ensure-deps.sh release also lintian and hardening-check (devscripts)
#                                  for the packages' checks (scripts/release.sh)
#   scripts/ensure-deps.sh debian  dpkg-buildpackage with debhelper, lintian,
#                                  and the command-line tests' tools
#                                  (scripts/debian.sh)
#   scripts/ensure-deps.sh web     emscripten with node-acorn, node with npm,
#                                  python3 and CMake (scripts/web.sh)
#   scripts/ensure-deps.sh browser also Chromium for the page's tests
#                                  (scripts/web-test.sh)
# It uses sudo only when it is not root, and only when something is missing.
# While another apt or dpkg holds the package locks (unattended upgrades,
# say) it waits for them, saying so, up to APT_LOCK_WAIT seconds (default 600).
set -euo pipefail
purpose="${1:-test}"
case "$purpose" in
  build|test|tidy|fuzz|format|cross|release|debian|web|browser) ;;
  *) echo "usage: scripts/ensure-deps.sh build|test|tidy|fuzz|format|cross|release|debian|web|browser" >&2; exit 2 ;;
esac

# clang, and the fuzzer runtime that belongs to the clang found, whatever its
# version.
need_clang_fuzzer() {
  if command -v clang++ >/dev/null; then
    local version arch
    version="$(clang++ -dumpversion | cut -d. -f1)"
    arch="$(uname -m)"
    compgen -G "/usr/lib/llvm-$version/lib/clang/*/lib/linux/libclang_rt.fuzzer-$arch.a" >/dev/null ||
      missing+=("libclang-rt-$version-dev")
  else
    missing+=(clang)
  fi
}

missing=()
if [ "$purpose" = format ]; then
  command -v clang-format >/dev/null || missing+=(clang-format)
elif [ "$purpose" = fuzz ]; then
  # scripts/fuzz.sh builds with clang++ whatever CXX says.
  need_clang_fuzzer
elif [ "$purpose" = web ] || [ "$purpose" = browser ]; then
  # The page is built by emscripten's compiler, not the machine's.
  command -v emcc >/dev/null || missing+=(emscripten)
  [ -d /usr/share/nodejs/acorn ] || missing+=(node-acorn)
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
  command -v python3 >/dev/null || missing+=(python3)
  if [ "$purpose" = browser ]; then
    command -v chromium >/dev/null || missing+=(chromium)
  fi
# The compiler CMake will pick: $CXX when it is set, else c++ or g++.
elif [ -n "${CXX:-}" ]; then
  command -v "$CXX" >/dev/null || case "$CXX" in
    clang++*) missing+=(clang) ;;
    *) missing+=(g++) ;;
  esac
else
  command -v c++ >/dev/null || command -v g++ >/dev/null || missing+=(g++)
fi
if [ "$purpose" != format ]; then
  command -v cmake >/dev/null || missing+=(cmake)
  command -v make >/dev/null || command -v ninja >/dev/null || missing+=(make)
fi
[ "$purpose" != tidy ] || command -v clang-tidy >/dev/null || missing+=(clang-tidy)

if [ "$purpose" = test ]; then
  command -v tmux >/dev/null || missing+=(tmux)
  # A real xterm on a virtual display, its keys typed by xdotool, in its
  # default font.
  command -v xterm >/dev/null || missing+=(xterm)
  command -v Xvfb >/dev/null || missing+=(xvfb)
  command -v xdotool >/dev/null || missing+=(xdotool)
  [ -f /usr/share/fonts/X11/misc/6x13.pcf.gz ] || missing+=(xfonts-base)
  command -v python3 >/dev/null || missing+=(python3)
  command -v groff >/dev/null || missing+=(groff-base)
  command -v mandoc >/dev/null || missing+=(mandoc)  # a second lint of the manual pages
  command -v zsh >/dev/null || missing+=(zsh)        # the zsh completions read by zsh itself
  command -v clang-tidy >/dev/null || missing+=(clang-tidy)
  command -v clang-format >/dev/null || missing+=(clang-format)
  need_clang_fuzzer
  [ -f /usr/include/gtest/gtest.h ] || [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(libgtest-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
  # A third reference for the software 80-bit backend in a test.
  [ -f /usr/include/mpfr.h ] || missing+=(libmpfr-dev)
  # The readers of print mode's documents (tests/cli/test_documents.py):
  # the LaTeX compiled, the PDF's text, the Markdown read.
  command -v pdflatex >/dev/null || missing+=(texlive-latex-base)
  command -v pdftotext >/dev/null || missing+=(poppler-utils)
  command -v pandoc >/dev/null || missing+=(pandoc)
fi

if [ "$purpose" = release ] || [ "$purpose" = debian ]; then
  command -v lintian >/dev/null || missing+=(lintian)
  command -v git >/dev/null || missing+=(git)
fi
if [ "$purpose" = release ]; then
  command -v hardening-check >/dev/null || missing+=(devscripts)
fi
if [ "$purpose" = debian ]; then
  command -v dpkg-buildpackage >/dev/null || missing+=(dpkg-dev)
  command -v dh >/dev/null || missing+=(debhelper)
  command -v python3 >/dev/null || missing+=(python3)
  command -v groff >/dev/null || missing+=(groff-base)
  command -v zsh >/dev/null || missing+=(zsh)
fi

if [ "$purpose" = cross ] || [ "$purpose" = release ]; then
  command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
  command -v qemu-aarch64 >/dev/null || missing+=(qemu-user)
  [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
  command -v tmux >/dev/null || missing+=(tmux)
  command -v python3 >/dev/null || missing+=(python3)
  command -v groff >/dev/null || missing+=(groff-base)
  # The MPFR reference test runs too where dpkg takes arm64 packages
  # (dpkg --add-architecture arm64 once, as root); nothing else needs them.
  if command -v dpkg >/dev/null && dpkg --print-foreign-architectures | grep -qx arm64; then
    [ -f /usr/lib/aarch64-linux-gnu/libmpfr.so ] || missing+=(libmpfr-dev:arm64)
  fi
fi

[ ${#missing[@]} -eq 0 ] && exit 0
echo "ensure-deps: installing ${missing[*]}" >&2
if ! command -v apt-get >/dev/null; then
  echo "ensure-deps: no apt-get here; install these yourself: ${missing[*]}" >&2
  exit 1
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "ensure-deps: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi

# apt-get, waiting while another apt or dpkg holds a lock it needs. The first
# try fails at once on a busy lock, so that the wait is said before it
# begins; then install waits for the dpkg lock itself (DPkg::Lock::Timeout),
# and update, which does not wait for the lists lock, is tried again here.
lock_wait="${APT_LOCK_WAIT:-600}"
apt_get() {
  local deadline=$((SECONDS + lock_wait)) timeout=0 status errors
  errors="$(mktemp)"
  while :; do
    status=0
    # In the C locale, so that its messages read as below.
    "${sudo[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$timeout" "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || [ "$SECONDS" -ge "$deadline" ] ||
      ! grep -Eq "Could not get lock|Unable to lock|Unable to acquire" "$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ "$timeout" -eq 0 ]; then
      echo "ensure-deps: another apt or dpkg holds the package lock (unattended upgrades?):" \
        "apt-get $1 waits for it, up to ${lock_wait} s" >&2
    else
      sleep 5
    fi
    timeout=$((deadline - SECONDS))
  done
}

apt_get update -qq
apt_get install -y -qq "${missing[@]}"
# A clang installed just now brings a version whose fuzzer runtime may be apart.
if { [ "$purpose" = test ] || [ "$purpose" = fuzz ]; } && [[ " ${missing[*]} " == *" clang "* ]]; then
  exec "$0" "$purpose"
fi
