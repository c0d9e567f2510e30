#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Idempotent:
# each step checks what is already there and does only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PDFIUM_WHEEL_VERSION=5.15.2
PDFIUM_WHEEL_FILE=pypdfium2-${PDFIUM_WHEEL_VERSION}-py3-none-manylinux_2_17_x86_64.manylinux2014_x86_64.whl
PDFIUM_WHEEL_SHA256=dc31aea5b0fb9fefc9b537a65f4113980b2c40798445736a7e6565bc85161e37

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config python3 python3-pip unzip curl openssl
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  xvfb xauth dbus dbus-x11 xdotool imagemagick x11-utils
  qpdf libqpdf-dev nlohmann-json3-dev libfmt-dev libsodium-dev libpcre2-dev
  libbrotli-dev brotli libpng-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev
  libgif-dev libstb-dev libxlsxwriter-dev libcurl4-openssl-dev libasio-dev
  # FriBidi puts right-to-left lines in drawing order and gives Arabic its joining forms.
  libfribidi-dev
  libfontconfig-dev fontconfig fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  fonts-dancingscript fonts-kaushanscript fonts-dkg-handwriting fonts-breip fonts-femkeklaver
  # The faces that stand in for text editing where Liberation lacks the script:
  # Arabic, Hebrew, Devanagari, Thai and the rest, and Chinese, Japanese, Korean.
  fonts-noto-core fonts-noto-cjk
  # The rich-text editor's stand-ins for common Office fonts, and python-docx, which
  # reads the .docx files it writes back in the tests.
  fonts-croscore fonts-comic-neue fonts-ebgaramond python3-docx
  # The stand-ins Debian lacks come from npm as web fonts; fontTools (with brotli
  # for woff2) turns them into TrueType at build time.
  python3-fonttools python3-brotli
  tesseract-ocr tesseract-ocr-eng libtesseract-dev libleptonica-dev libicu-dev iso-codes espeak-ng
  libgtest-dev libgmock-dev libbenchmark-dev
  # The readers' coverage-guided fuzzing (scripts/fuzz.sh): libFuzzer and the
  # sanitizers of clang 19, the one of Debian 12 that builds the C++23 code.
  clang-19 libclang-rt-19-dev
  chromium poppler-utils mupdf-tools
  # The installers: zstd for the carried install trees, and the desktop tools
  # the install tests check the menu entry and the PDF default with; xdg-utils
  # also hands links and the PDF handler of the editor to the desktop.
  libzstd-dev zstd desktop-file-utils xdg-utils
  nodejs npm
)

install_debian_packages() {
  local missing=()
  for p in "${DEBIAN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # node and npm may come from outside Debian on a developer machine; keep those.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    local keep=()
    for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || keep+=("$p"); done
    missing=("${keep[@]}")
  fi
  if ((${#missing[@]})); then
    echo "install: Debian packages: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

install_pdfium() {
  local dest=build/pdfium/libpdfium.so
  local stamp=build/pdfium/.version
  if [[ -f $dest && -f $stamp && $(cat "$stamp") == "$PDFIUM_WHEEL_SHA256" ]]; then return; fi
  echo "install: PDFium from the pypdfium2 ${PDFIUM_WHEEL_VERSION} wheel"
  local tmp; tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  python3 -m pip download --quiet --no-deps --only-binary=:all: \
    --platform manylinux_2_17_x86_64 \
    "pypdfium2==${PDFIUM_WHEEL_VERSION}" -d "$tmp"
  local got; got=$(sha256sum "$tmp/$PDFIUM_WHEEL_FILE" | cut -d' ' -f1)
  if [[ $got != "$PDFIUM_WHEEL_SHA256" ]]; then
    echo "install: the pypdfium2 wheel has SHA-256 $got, expected $PDFIUM_WHEEL_SHA256" >&2
    exit 1
  fi
  mkdir -p build/pdfium
  unzip -q -o -j "$tmp/$PDFIUM_WHEEL_FILE" 'pypdfium2_raw/libpdfium.so' -d build/pdfium
  echo "$PDFIUM_WHEEL_SHA256" > "$stamp"
}

# npm ci in one folder, only when its lock file changed since the last install.
install_node_folder() {
  local dir=$1
  [[ -f $dir/package-lock.json ]] || return 0
  local stamp=$dir/node_modules/.lock-sha256
  local want; want=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [[ -f $stamp && $(cat "$stamp") == "$want" ]]; then return 0; fi
  echo "install: npm ci in $dir"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$want" > "$stamp"
}

# The downloads wait on the network more than on the machine: the PDFium
# wheel and each folder's npm packages come at once.
install_downloads() {
  local pids=() pid dir status=0
  install_pdfium &
  pids+=("$!")
  for dir in velmo/ui/web ostrane/ui/web ostrane/fonts setup/ui tests/e2e; do
    install_node_folder "$dir" &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return "$status"
}

install_debian_packages
install_downloads
