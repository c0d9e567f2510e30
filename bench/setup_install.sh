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

carried=0
for app in Velmo Ostrane; do
  target=$(echo "$app" | tr '[:upper:]' '[:lower:]')_installer
  tree=$build/install-trees/$target
  installer=$build/$app-Setup
  [[ -d $tree && -x $installer ]] || { echo "build $app-Setup first (cmake --build $build --target $target)"; exit 1; }
  carried=$((carried + $(stat -c %s "$installer")))
  tar -C "$tree" -cf - . | zstd -q -"$level" -o "$work/tree.tar.zst"
  tar_ms=$(best_ms untar)
  flushed_ms=$(best_ms untar_flushed)
  install_ms=$(best_ms install_silently "$installer")
  printf '%s: install tree %s MB, zstd -%s: tar -x %d ms, tar -x + sync -f %d ms, silent install %d ms\n' \
    "$app" "$(du -sm "$tree" | cut -f1)" "$level" "$tar_ms" "$flushed_ms" "$install_ms"
  printf '%s: install/tar %.2f, install/(tar + sync) %.2f\n' "$app" "$(echo "$install_ms / $tar_ms" | bc -l)" \
    "$(echo "$install_ms / $flushed_ms" | bc -l)"
done

setup_size=$(stat -c %s "$build/tallox_setup")
printf 'tallox_setup %d bytes, installers carried %d bytes, setup/installers %.3f\n' \
  "$setup_size" "$carried" "$(echo "$setup_size / $carried" | bc -l)"
