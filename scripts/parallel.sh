# Sourced by the scripts that build or test: `cmake --build` and ctest use
# every core of the machine unless the caller has set their own level.
# The presets name no number of jobs, so that a 2-core and a 15-core
# machine are each used whole.
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$(nproc)}"
: "${CTEST_PARALLEL_LEVEL:=$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL

# A build folder configured before the presets chose Ninja keeps the
# generator it was made with, and CMake will not switch it: its cache goes,
# so that its next configure starts afresh with Ninja (and builds once more
# from scratch). The wine prefix and the results in the folder stay.
for cache in build/CMakeCache.txt build-*/CMakeCache.txt; do
  [ -f "$cache" ] || continue
  grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" || rm -rf "$cache" "$(dirname "$cache")/CMakeFiles"
done
