#!/usr/bin/env bash
# The installers against the plain tools: a silent install of each app into
# an empty folder against `tar -x` of the same install tree compressed the
# same way (zstd at the installers' level), and the setup's size against the
# installers it carries.
#   bench/setup_install.sh [build-dir] [runs]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-9}
level=$(awk -F= '/^TALLOX_INSTALLER_ZSTD_LEVEL:/ {print $2}' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Milliseconds of the best of $runs runs; each run gets a fresh home and folder.
best_ms() {
  local best=""
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/home" "$work/run" && mkdir -p "$work/home" "$work/run"
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    [[ -z $best || $ms -lt $best ]] && best=$ms
  done
  echo "$best"
}

untar() { mkdir -p "$work/home/App" && tar -I zstd -xf "$work/tree.tar.zst" -C "$work/home/App"; }
# The installer has its files on disk before it gives the folder its name;
# this is tar with a flush of the file system after it.
untar_flushed() { untar && sync -f "$work/home/App"; }
install_silently() {
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    "$1" /S "/D=$work/home/App"
}

# For the figure of the install's own work apart from waiting for the disk:
# the same install with every flush made a no-op (not what users get).
printf 'int fsync(int f){return 0;} int fdatasync(int f){return 0;}\nint sync_file_range(int f,long o,long n,unsigned w){return 0;}\n' \
  >"$work/noflush.c"
cc -shared -fPIC -o "$work/noflush.so" "$work/noflush.c"
install_unflushed() { LD_PRELOAD="$work/noflush.so" install_silently "$1"; }

carried=0
for app in Velmo Ostrane; do
  target=$(echo "$app" | tr '[:upper:]' '[:lower:]')_installer
  tree=$build/install-trees/$target
  installer=$build/$app-Setup
  [[ -d $tree && -x $installer ]] || { echo "build $app-Setup first (cmake --build $build --target $target)"; exit 1; }
  carried=$((carried + $(stat -c %s "$installer")))
  tar -C "$tree" -cf - . | zstd -q -f -"$level" -o "$work/tree.tar.zst"
  tar_ms=$(best_ms untar)
  flushed_ms=$(best_ms untar_flushed)
  install_ms=$(best_ms install_silently "$installer")
  unflushed_ms=$(best_ms install_unflushed "$installer")
  printf '%s: install tree %s MB, zstd -%s: tar -x %d ms, tar -x + sync -f %d ms, silent install %d ms, ' \
    "$app" "$(du -sm "$tree" | cut -f1)" "$level" "$tar_ms" "$flushed_ms" "$install_ms"
  printf 'the same with no flush %d ms\n' "$unflushed_ms"
  printf '%s: install/tar %.2f, install/(tar + sync) %.2f, install with no flush/tar %.2f\n' "$app" \
    "$(echo "$install_ms / $tar_ms" | bc -l)" "$(echo "$install_ms / $flushed_ms" | bc -l)" \
    "$(echo "$unflushed_ms / $tar_ms" | bc -l)"
done

setup_size=$(stat -c %s "$build/tallox_setup")
printf 'tallox_setup %d bytes, installers carried %d bytes, setup/installers %.3f\n' \
  "$setup_size" "$carried" "$(echo "$setup_size / $carried" | bc -l)"
