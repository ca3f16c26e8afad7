# Sourced by scripts/test.sh --sanitize and scripts/fuzz.sh: both configure the sanitizer build
# folder with the same settings (so that switching between them rebuilds nothing) and run its
# programs with the same sanitizer options. Its batches hold the units in the opposite order of
# the normal build's: a unit that compiles only after a neighbour's includes fails in one of the two.
sanitizer_dir=build-asan

# No debug information (-g0): a sanitizer's report names each frame's function from the programs'
# symbol tables, and a unit compiles in about a tenth less processor time than with line tables
# (-g1; the platform_db library's batch 26 s of a core against 29). The file and line of a frame
# come from a run of the same program in a Debug build.
configure_sanitizer_build() {
  scripts/configure-build.py "$sanitizer_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-g0 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g0 -O1" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUELM_SANITIZE=ON -DQUELM_FUZZ=ON -DQUELM_BUILD_EXTRAS=OFF -DQUELM_BUILD_BENCHMARKS=ON \
    -DQUELM_UNITY_REVERSED=ON >/dev/null
}

# The allocator keeps the memory a program frees for its next allocations instead of giving it back
# to the system every five seconds: the giving back (each a flush of the address translations, dear
# on a virtual machine) and the page faults of taking the memory again cost the test programs a fifth
# to a third of their processor time (general_units_tests: 91 s of a core, 64 s without), for about a
# fifth more peak memory. The fuzz targets still give it back: libFuzzer purges the allocator every
# second under its memory limit (-rss_limit_mb).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:allocator_release_to_os_interval_ms=-1
# (the suppressions' path in quotes: the sanitizers split their options at a blank or a colon, and
# a clone may lie in a folder named with either)
export LSAN_OPTIONS="suppressions=\"$PWD/.ci/lsan.supp\":print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
