# Sourced by the scripts that build or test: `cmake --build` and ctest use
# every core of the machine unless the caller has set their own level.
# The presets name no number of jobs, so that a 2-core and a 15-core
# machine are each used whole.
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$(nproc)}"
: "${CTEST_PARALLEL_LEVEL:=$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
