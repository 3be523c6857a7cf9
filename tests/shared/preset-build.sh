# A CMake preset's build tree, configured and brought up to date. Legs that
# run side by side share the trees (build/native, build/aarch64,
# build/aarch64-musl), so one of them at a time builds a tree, and the next
# finds it up to date. Sourced by the legs that build.
# shellcheck shell=bash

# usage: preset_build SOURCE_DIR LOG PRESET: fails with a reason.
preset_build() {
  local source_dir=$1 log=$2 preset=$3
  mkdir -p "$source_dir/build" || return 1
  (
    cd "$source_dir" && flock 9 &&
      cmake --preset "$preset" && cmake --build --preset "$preset" -j "${TESKEL_LEG_CPUS:-$(nproc)}"
  ) 9>"$source_dir/build/.$preset.lock" >"$log" 2>&1 ||
    { echo "the $preset build failed (see $log)" >&2; return 1; }
}
