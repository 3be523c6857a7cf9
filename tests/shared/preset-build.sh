# A CMake preset's build tree, configured and brought up to date. Legs that
# run side by side share the trees (build/native, build/aarch64,
# build/aarch64-musl), so one of them at a time builds a tree, and the next
# finds it up to date. A tree is marked once it has been configured and
# built; a tree without the mark was configured by a run that failed or was
# cut short, and CMake's cache may hold what that run found missing (a
# compiler, say): it is configured afresh (cmake --fresh), and the log says
# so. Sourced by the legs that build.
# shellcheck shell=bash

# usage: build_tree_begin TREE: before configuring TREE; sets build_fresh
# to cmake's --fresh (and says so) when a run that configured TREE did not
# finish building it, and takes TREE's mark away until build_tree_done.
build_tree_begin() {
  build_fresh=()
  if [ -f "$1/CMakeCache.txt" ] && [ ! -f "$1/.built" ]; then
    echo "$1: configured afresh, as the run that configured it did not finish its build"
    build_fresh=(--fresh)
  fi
  rm -f "$1/.built"
}
# usage: build_tree_done TREE: TREE is configured and built.
build_tree_done() { touch "$1/.built"; }

# usage: preset_build SOURCE_DIR LOG PRESET: fails with a reason.
preset_build() {
  local source_dir=$1 log=$2 preset=$3
  mkdir -p "$source_dir/build" || return 1
  (
    # Every preset's tree is build/PRESET (CMakePresets.json).
    tree=build/$preset
    cd "$source_dir" && flock 9 || exit 1
    build_tree_begin "$tree"
    cmake --preset "$preset" "${build_fresh[@]}" &&
      cmake --build --preset "$preset" -j "${TESKEL_LEG_CPUS:-$(nproc)}" && build_tree_done "$tree"
  ) 9>"$source_dir/build/.$preset.lock" >"$log" 2>&1
  local status=$?
  grep -m 1 ': configured afresh, ' "$log"
  [ "$status" -eq 0 ] || { echo "the $preset build failed (see $log)" >&2; return 1; }
}
