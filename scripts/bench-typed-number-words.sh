#!/usr/bin/env bash
# Benchmark of the reader of typed numbers (platform/rtl/TypedNumbers): the instructions it takes
# a word where the caller asks for no message, as a sort, a filter or the sums read every cell of
# a column. The words are a column's mix: numbers with the English separators ("1,500.25",
# "-38,622"), the same with the German ones ("1.500,25", "8438,622"), dates ("17/03/2024",
# "2024-03-17"), times, names (with letters beyond ASCII), blanks, an empty cell, "12 kg", a number
# too large; the column is read with the English separators (decimal full stop, comma grouping)
# and then with the German ones (decimal comma, full stop grouping), so that about half the
# words are refused either way. A small driver reads the column 200 times (ReadTypedNumber with
# no why, the form every revision has) inside one function, and valgrind's callgrind counts the
# instructions of that function alone (--toggle-collect), which is exact and the same from run
# to run; the table gives, for each revision, the instructions a word (all words, and the words
# read as numbers and the words refused, measured apart) and the heap blocks taken a word.
#   scripts/bench-typed-number-words.sh [REVISION...]
# Each REVISION is a git revision whose platform/rtl is built (git archive), or "." for the
# checkout as it is; default: main and ".". Builds with the optimised build's flags (-O2 -g1
# -DNDEBUG, as CMake's RelWithDebInfo of this project) under $TYPED_NUMBER_BENCH_BUILD (default
# build-bench/typed-number-words/ of the checkout), never in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${TYPED_NUMBER_BENCH_BUILD:-$root/build-bench/typed-number-words}
revisions=("$@")
[ ${#revisions[@]} -gt 0 ] || revisions=(main .)
command -v valgrind >/dev/null 2>&1 || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq valgrind; }
cxx=${CXX:-g++}
mkdir -p "$out"

cat >"$out/driver.cpp" <<'CPP'
// Reads a column of words as a sort reads a cell: no message asked for.
#include "platform/rtl/TypedNumbers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

static long heapBlocks = 0;
void* operator new(std::size_t bytes)
{
    ++heapBlocks;
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

static const char* const kWords[] = {
    "1,500.25", "-38,622", "0.125", "12345.678", "+3", " 7 ", "1e5", "12,345,678.5",     // English
    "1.500,25", "8438,622", "-38.622,5", "0,125", "2,5", "1.234.567", "12.345", "1.5", // German
    "17/03/2024", "03/11/1998", "2024-03-17", "12:30", "23:59:59",                  // dates, times
    "Station A", "M\xc3\xbcller", "Zo\xc3\xab", "n/a", "", "   ", "12 kg", "1e400",  // words
};
static const TNumberSeparators kSeparators[] = {{'.', ','}, {',', '.'}};

// (kept out of line: callgrind counts this function and what it calls)
__attribute__((noinline)) double ReadColumn(const std::vector<std::string>& words, int rounds, long& numbers)
{
    double sum = 0;
    for (int r = 0; r < rounds; ++r)
        for (const TNumberSeparators& separators : kSeparators)
            for (const std::string& w : words) {
                double value = 0;
                if (ReadTypedNumber(w, value, nullptr, separators) == NumberRead::Ok) {
                    sum += value;
                    ++numbers;
                }
            }
    return sum;
}

int main(int argc, char** argv)
{
    // "all", "numbers" or "refused": the words read
    const char* which = argc > 1 ? argv[1] : "all";
    std::vector<std::string> words;
    for (const char* w : kWords) {
        double value = 0;
        int read = 0;
        for (const TNumberSeparators& separators : kSeparators)
            read += ReadTypedNumber(w, value, nullptr, separators) == NumberRead::Ok;
        // (a word taken as a number with either separators counts with the numbers)
        if (std::strcmp(which, "all") == 0 || (std::strcmp(which, "numbers") == 0) == (read > 0))
            words.push_back(w);
    }
    const int rounds = 200;
    long numbers = 0;
    const long blocksBefore = heapBlocks;
    const double sum = ReadColumn(words, rounds, numbers);
    const long blocks = heapBlocks - blocksBefore;
    std::printf("reads %ld numbers %ld blocks %ld sum %g\n", long(words.size()) * rounds * 2, numbers, blocks, sum);
}
CPP

printf '%-14s %-10s %8s %8s %14s %14s %12s\n' revision words reads numbers instructions "instr./word" "blocks/word"
for rev in "${revisions[@]}"; do
  if [ "$rev" = . ]; then
    name=checkout src=$root
  else
    name=$(git rev-parse --short "$rev")
    src=$out/src-$name
    rm -rf "$src"
    mkdir -p "$src"
    git archive "$rev" platform/rtl | tar -x -C "$src"
  fi
  bin=$out/bin-$name
  rm -rf "$bin"
  mkdir -p "$bin"
  # the sources of the toolkit-free library, as the revision's CMakeLists names them
  sources=$(sed -n '/quelm_add_library(platform_rtl_base/,/)/p' "$src/platform/rtl/CMakeLists.txt" |
    grep -o '[A-Za-z]*\.cpp')
  # (three compilers at a time)
  printf '%s\n' $sources | CXX=$cxx SRC=$src BIN=$bin xargs -P 3 -I{} sh -c \
    '"$CXX" -std=c++20 -O2 -g1 -DNDEBUG -I"$SRC" -c "$SRC/platform/rtl/{}" -o "$BIN/$(basename {} .cpp).o"'
  "$cxx" -std=c++20 -O2 -g1 -DNDEBUG -I"$src" "$out/driver.cpp" "$bin"/*.o -o "$bin/driver"
  for which in all numbers refused; do
    profile=$bin/callgrind.$which
    valgrind --tool=callgrind --toggle-collect='ReadColumn*' --callgrind-out-file="$profile" \
      "$bin/driver" "$which" >"$bin/run.$which" 2>"$bin/valgrind.$which"
    instructions=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$profile")
    read -r _ reads _ numbers _ blocks _ <"$bin/run.$which"
    awk -v r="$name" -v w="$which" -v n="$reads" -v k="$numbers" -v i="$instructions" -v b="$blocks" \
      'BEGIN { printf "%-14s %-10s %8d %8d %14d %14.1f %12.2f\n", r, w, n, k, i, i / n, b / n }'
  done
done
