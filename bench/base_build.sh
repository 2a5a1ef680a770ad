# Sourced by benchmark scripts that compare this tree with an earlier commit, round by round.
# base_build BUILD COMMIT TARGET...: builds the benchmark programs TARGET... from COMMIT's sources (with the
# benchmark sources of this tree and the shared headers in bench/, so a benchmark added or changed since runs
# on the old code too) in BUILD/base-<commit>, with BUILD's build type and flags, and prints the folder of
# the programs. The folder is kept for the next run; the build's own output goes to BUILD/base-<commit>.log.
base_build() {
  local build="$1" commit target root dir type flags
  commit="$(git -C "$ROOT" rev-parse --short=12 "$2")"
  shift 2
  root="$build/base-$commit"
  mkdir -p "$root"
  if [ ! -f "$root/src/CMakeLists.txt" ]; then
    mkdir -p "$root/src"
    git -C "$ROOT" archive "$commit" | tar -x -C "$root/src"
  fi
  cp "$ROOT"/bench/*.h "$root/src/bench/"
  for target in "$@"; do
    find "$ROOT/bench" -name "$target.cpp" | while read -r file; do
      mkdir -p "$root/src/$(dirname "${file#"$ROOT/"}")"
      cp "$file" "$root/src/${file#"$ROOT/"}"
    done
  done
  type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
  flags="$(sed -n "s/^CMAKE_CXX_FLAGS_${type^^}:[A-Z]*=//p" "$build/CMakeCache.txt")"
  if [ ! -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root/src" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE="${type:-Release}" \
      ${flags:+"-DCMAKE_CXX_FLAGS_${type^^}=$flags"} -DTINDLEWICK_BENCHMARKS=ON -DBUILD_TESTING=OFF \
      >"$root.log" 2>&1
  fi
  cmake --build "$root/build" -j 4 --target "$@" >>"$root.log" 2>&1 ||
    { echo "base_build: building $* at $commit failed (see $root.log)" >&2; return 1; }
  echo "$root/build/bench"
}
