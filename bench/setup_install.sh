#!/usr/bin/env bash
# The installers against the plain tools: a silent install of Velmo against
# `tar -x` of the same install tree compressed the same way (zstd at the
# installers' level), and the setup's size against the installers it carries.
#   bench/setup_install.sh [build-dir] [runs]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-7}
tree=$build/install-trees/velmo_installer
installer=$build/Velmo-Setup
level=$(awk -F= '/^TALLOX_INSTALLER_ZSTD_LEVEL:/ {print $2}' "$build/CMakeCache.txt")
[[ -d $tree && -x $installer ]] || { echo "build Velmo-Setup first (cmake --build $build)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tar -C "$tree" -cf - . | zstd -q -"$level" -o "$work/tree.tar.zst"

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

untar() { mkdir -p "$work/home/Velmo" && tar -I zstd -xf "$work/tree.tar.zst" -C "$work/home/Velmo"; }
# The installer flushes its files before it gives the folder its name; this
# is tar with the same flush.
untar_flushed() { untar && sync -f "$work/home/Velmo"; }
install_silently() {
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    "$installer" /S "/D=$work/home/Velmo"
}

tar_ms=$(best_ms untar)
flushed_ms=$(best_ms untar_flushed)
install_ms=$(best_ms install_silently)
printf 'install tree %s MB, zstd -%s: tar -x %d ms, tar -x + sync -f %d ms, silent install %d ms\n' \
  "$(du -sm "$tree" | cut -f1)" "$level" "$tar_ms" "$flushed_ms" "$install_ms"
printf 'install/tar %.2f, install/(tar + sync) %.2f\n' "$(echo "$install_ms / $tar_ms" | bc -l)" \
  "$(echo "$install_ms / $flushed_ms" | bc -l)"

carried=$(stat -c %s "$installer")
for other in "$build/Ostrane-Setup"; do [[ -f $other ]] && carried=$((carried + $(stat -c %s "$other"))); done
setup_size=$(stat -c %s "$build/tallox_setup")
printf 'tallox_setup %d bytes, installers carried %d bytes, setup/installers %.3f\n' \
  "$setup_size" "$carried" "$(echo "$setup_size / $carried" | bc -l)"
