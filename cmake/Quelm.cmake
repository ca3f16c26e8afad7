# Helpers shared by every folder's CMakeLists.txt.
# The tests' fonts: the machine's, with the faces the tests rely on pinned (cmake/test-fonts.conf
# says which). Another file may stand in, to try the tests with another set of fonts (one that
# includes this one and adds or hides a folder of fonts).
set(QUELM_TEST_FONTCONFIG "${CMAKE_SOURCE_DIR}/cmake/test-fonts.conf" CACHE FILEPATH "The fontconfig file of the tests")
set(QUELM_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "FONTCONFIG_FILE=${QUELM_TEST_FONTCONFIG}"
  "LC_NUMERIC=C"
  "QUELM_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
)

# quelm_test_locations(<target> <NAME> <path> [<NAME> <path>]...)
# The programs, libraries and folders a test program drives or reads: in its code each NAME stands
# for quelmtest::Location("NAME"), which looks the path up at run time in the table the build writes
# at its top (quelm_write_test_locations). No compile line then names the folder the tree was cloned
# to, and a build in a fresh clone finds the test programs' units in the compiler cache. A path may
# be a generator expression; a name means one path wherever it is used.
function(quelm_test_locations target)
  target_link_libraries(${target} PRIVATE quelm_test_locations)
  set(rest ${ARGN})
  while(rest)
    list(POP_FRONT rest name path)
    target_compile_definitions(${target} PRIVATE "${name}=quelmtest::Location(\"${name}\")")
    get_property(known GLOBAL PROPERTY QUELM_TEST_LOCATION_${name})
    if(known AND NOT known STREQUAL path)
      message(FATAL_ERROR "the test location ${name} is ${known} and ${path}")
    elseif(NOT known)
      set_property(GLOBAL PROPERTY QUELM_TEST_LOCATION_${name} "${path}")
      set_property(GLOBAL APPEND PROPERTY QUELM_TEST_LOCATION_NAMES ${name})
    endif()
  endwhile()
endfunction()

# Writes the table of quelm_test_locations, once every folder has named its locations.
function(quelm_write_test_locations)
  get_property(names GLOBAL PROPERTY QUELM_TEST_LOCATION_NAMES)
  # the folder the table was written for: a program of a build folder moved or copied since finds
  # this table, whose paths still name the first folder's programs, and says so instead of running them
  set(table "QUELM_TEST_BUILD_DIR\t${CMAKE_BINARY_DIR}\n")
  foreach(name IN LISTS names)
    get_property(path GLOBAL PROPERTY QUELM_TEST_LOCATION_${name})
    string(APPEND table "${name}\t${path}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/quelm-test-locations.txt CONTENT "${table}")
endfunction()

# Sets AUTOMOC on <target> only when one of <files> declares a Qt meta-object (Q_OBJECT or
# Q_GADGET): moc and its scanning cost nothing where no file needs them.
function(quelm_moc_where_needed target)
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET")
    if(hits)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# quelm_unity_reverse(<target>)
# A unit of a batch sees every header its neighbours before it included: one that forgot an
# include of its own compiles there and fails alone (-DQUELM_UNITY=OFF). With QUELM_UNITY_REVERSED
# each batch holds the same units as in the normal build, in the opposite order, so that each unit
# sees the headers of the units after it instead: a unit that leans on a neighbour fails in one of
# the two builds. The sanitizer build (scripts/sanitizer-build.sh), and so CI, is configured so;
# scripts/check-units.sh compiles every unit alone.
option(QUELM_UNITY_REVERSED "Compile the units of each batch in the opposite order" OFF)
function(quelm_unity_reverse target)
  if(NOT QUELM_UNITY_REVERSED)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(mode ${target} UNITY_BUILD_MODE)
  # a source named relative to its target's folder (SOURCES given by name) is that folder's file,
  # not one beside this function's caller: a unit whose group was set on the wrong file compiled alone
  get_target_property(target_dir ${target} SOURCE_DIR)
  if(NOT mode STREQUAL "GROUP")
    # the batches the normal build makes: the units in their order, so many a batch
    get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
    if(size STREQUAL "size-NOTFOUND" OR size STREQUAL "")
      set(size ${CMAKE_UNITY_BUILD_BATCH_SIZE})
    endif()
    set(count 0)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cxx|cc)$")
        continue()
      endif()
      set(batch 0)
      if(size GREATER 0)
        math(EXPR batch "${count} / ${size}")
      endif()
      math(EXPR count "${count} + 1")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir} OUTPUT_VARIABLE file)
      set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${batch})
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  endif()
  list(REVERSE sources)
  set_target_properties(${target} PROPERTIES SOURCES "${sources}")
endfunction()

# quelm_add_library(<target> [DEPS <libs>...] [SOURCES <files>...] [HEADERS <files>...])
# Without SOURCES, every .cpp of the calling folder (not its tests/) is compiled. Without HEADERS,
# every .h beside the sources belongs to the library (HEADERS: those alone, for a folder of several
# libraries whose headers include what only one of them links).
function(quelm_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;HEADERS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  # the headers beside the sources belong to the library (and only those: a folder may hold several)
  set(source_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_SOURCES)
    set(source_dirs "")
    foreach(source IN LISTS ARG_SOURCES)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      cmake_path(GET source PARENT_PATH source_dir)
      list(APPEND source_dirs ${source_dir})
    endforeach()
    list(REMOVE_DUPLICATES source_dirs)
  endif()
  set(headers ${ARG_HEADERS})
  if(NOT ARG_HEADERS)
    foreach(source_dir IN LISTS source_dirs)
      file(GLOB more CONFIGURE_DEPENDS ${source_dir}/*.h)
      list(APPEND headers ${more})
    endforeach()
  endif()
  if(NOT ARG_SOURCES)
    # a folder that has no units yet still gives a library that others can link
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${stub} "// no units yet\n")
    set(ARG_SOURCES ${stub})
  endif()
  add_library(${target} STATIC ${ARG_SOURCES} ${headers})
  # headers are included by their path from the repository root (scripts/root_includes.py)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  quelm_moc_where_needed(${target} ${ARG_SOURCES} ${headers})
endfunction()

# quelm_skipped_tests_show()
# A test program whose tests passed but some of which skipped exits with 77
# (quelmtest::kSomeTestsSkippedStatus, platform/testing/quelm_test_main.cpp): ctest then lists it
# as "Skipped" in its summary, not as passed. Every test entry of the folder gets the status, at the
# end of the folder's CMakeLists.txt, so that entries added with add_test (a program run with a
# filter) have it too; all but the fuzz targets' (labelled "fuzz"), whose 77 is a fault found.
# (A skip pattern in the output would hide a failure beside the skip.)
function(quelm_skipped_tests_show)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(NOT "fuzz" IN_LIST labels)
      set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
  endforeach()
endfunction()

# quelm_add_gtest(<name> [DEPS <libs>...] [SOURCES <files>...] [TIMEOUT <s>] [SHARDS <n>])
# Without SOURCES, every tests/*.cpp of the calling folder goes into one test program.
# The program runs with a QApplication on the offscreen platform (platform_testing's main).
# With SHARDS, the program's tests are dealt out over <n> test entries (<name>, <name>_1 ...
# <name>_<n-1>, each running every n-th test) that ctest runs side by side: for programs that spend
# most of their time waiting for the programs they start, which would otherwise end a run alone.
function(quelm_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS" "DEPS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "The test program ${name} has no sources")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES QUELM_TEST_PROGRAM ON)
  # The test code itself compiles unoptimised (the code under test keeps its build's flags): the
  # assertion macros give the optimiser a lot of work for no gain, and this halves their compile time.
  # The test framework's assertions expand to an if-else of their own, so one as the body of an
  # unbraced if (`if (c.open) EXPECT_EQ(...);`) is no ambiguous else: GCC's warning of it is off.
  target_compile_options(${name} PRIVATE -O0 -Wno-dangling-else)
  # All files of a test program compile in one batch: the test framework's and Qt's headers are
  # parsed once per program (so test files keep their file-local names apart, as units do).
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} quelm_test_main GTest::gtest Qt6::Test)
  file(GLOB test_headers ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  quelm_moc_where_needed(${name} ${ARG_SOURCES} ${test_headers})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  get_property(shown DIRECTORY PROPERTY QUELM_SKIPPED_TESTS_SHOWN)
  if(NOT shown)
    set_property(DIRECTORY PROPERTY QUELM_SKIPPED_TESTS_SHOWN ON)
    cmake_language(DEFER CALL quelm_skipped_tests_show)
  endif()
  set(entries ${name})
  if(ARG_SHARDS GREATER 1)
    math(EXPR last_shard "${ARG_SHARDS} - 1")
    foreach(shard RANGE 1 ${last_shard})
      add_test(NAME ${name}_${shard} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      list(APPEND entries ${name}_${shard})
    endforeach()
  endif()
  set(shard 0)
  foreach(entry IN LISTS entries)
    set(environment "${QUELM_TEST_ENV}")
    if(ARG_SHARDS GREATER 1)
      list(APPEND environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${shard})
      math(EXPR shard "${shard} + 1")
    endif()
    set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${ARG_TIMEOUT})
    if(DEFINED quelm_test_cost_${name})
      set_tests_properties(${entry} PROPERTIES COST ${quelm_test_cost_${name}})
      if(QUELM_SANITIZE AND ARG_TIMEOUT LESS 1800)
        set_tests_properties(${entry} PROPERTIES TIMEOUT 1800)
      endif()
    endif()
    if(name MATCHES "journey")
      quelm_journey_test(${entry} ${name})
    endif()
  endforeach()
  if(name MATCHES "journey" AND QUELM_SANITIZE AND NOT name IN_LIST QUELM_SANITIZED_JOURNEYS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# Journeys drive a program of the build as a person does (platform/testing/journey); their tests
# are named *journey*. The sanitizer build makes and runs only the journey programs listed here
# (the others, and the demo programs they drive, only on request by name): the sanitizers' worth in
# a journey lies in the code the program reaches, which the tests of the libraries and the fuzz
# targets reach too, while the journeys there took about nine minutes of a core in all (the ones kept
# about 40 s) and were the first to miss their deadlines on a loaded machine. The ones kept reach
# what those do not: each program's start and end, its windows and dialogs opened and closed, a
# calculation, a graph, a file read and written.
set(QUELM_SANITIZED_JOURNEYS plotwell_journey_tests drawport_journey_tests quelmgui_journey_tests)

# quelm_journey_test(<test> <program>)
# Labels a test entry that runs the journey program <program>: "journey_sanitized" when the
# sanitizer build runs that program, else "journey" (`ctest -L journey` runs both kinds;
# scripts/test.sh --sanitize leaves out "journey" alone).
function(quelm_journey_test test program)
  set(label journey)
  if(program IN_LIST QUELM_SANITIZED_JOURNEYS)
    set(label journey_sanitized)
  endif()
  set_tests_properties(${test} PROPERTIES COST ${QUELM_JOURNEY_COST} LABELS ${label})
endfunction()

# ctest starts the tests of a higher COST first while it has no times of earlier runs (a fresh build
# folder, as in CI). A journey takes a minute or more, mostly waiting for the program it drives, and
# a fuzz target half a minute of a core: started first, they run beside the many short tests instead
# of leaving the run waiting for them at its end.
set(QUELM_JOURNEY_COST 100)
set(QUELM_FUZZ_COST 50)
# The longest test programs start before them: most of their time goes to waiting for the processes
# and programs they start, and under the sanitizers on a loaded machine general_units_tests and
# gui_windows_tests took eight to nine minutes each. Started after the journeys and fuzz targets,
# they ran alone for minutes at the run's end; started first, the rest runs beside them. Under the
# sanitizers they may take 30 minutes: on a loaded machine they passed the 10 minutes they had.
# platform_win_tests took over four minutes of a loaded run's sanitizer stage; started with no
# COST, late, it was among the last to end.
set(quelm_test_cost_general_units_tests 300)
set(quelm_test_cost_gui_windows_tests 280)
set(quelm_test_cost_platform_win_tests 250)
set(quelm_test_cost_plotwell_app_tests 200)
set(quelm_test_cost_grid_tests 150)
set(quelm_test_cost_source_rules_tests 120)

# quelm_journeys_beyond_ascii(<test>)
# The journeys of <test> run their programs with home, data and temporary folders inside a folder
# named beyond ASCII, as a person's home folder may be ("José"): every file a program reads and
# writes on the way goes through such a name.
function(quelm_journeys_beyond_ascii test)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/journeys José µ")
  file(MAKE_DIRECTORY "${folder}")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TMPDIR=${folder}" "TMP=${folder}")
endfunction()

# quelm_add_fuzzer(<name> SOURCES <files>... [DEPS <libs>...])
# Built only with QUELM_FUZZ (clang). The test starts from the checked-in seeds (fuzz/<name>_seeds:
# small valid inputs of every format or language the target reads) and tries a fixed number of
# mutations from a fixed random seed, keeping what it finds in memory only: the same tree always
# gives the same result, whatever the machine's speed, the addresses the run gets or what earlier
# runs found. There is no time
# limit (a time depends on the machine); memory is held to 1 GB, in all and in one allocation, as
# for a person's input. With the numbers of runs below the whole fuzz step of CI takes about three
# minutes of processor time (the costliest targets, the metafile player and the string grid, about
# twenty seconds each). A target's coverage grows by a few per cent with
# each doubling of its runs past the first thousand: CI's runs stop where the costly targets'
# curves have flattened, and scripts/fuzz.sh fuzzes for longer, with fresh randomness.
set(QUELM_FUZZ_RUNS 25000 CACHE STRING "Mutations each fuzz target tries in the test run")
# Targets whose single run costs more (a grid, a drawing, a whole model input file of several
# kilobytes) try fewer.
set(quelm_fuzz_runs_grid_stringgrid_fuzzer 2500)
# The cell stream's once slow input (a stream declaring a hundred thousand empty rows, which held
# the reader for over a minute) is a seed; the reader now visits only stored cells, and 30000 runs
# cost about 20 s of one loaded core.
set(quelm_fuzz_runs_grid_cellstream_fuzzer 15000)
# Each run of the CSV reader's target writes its file and reads it into a grid (some 8 ms of a core
# under the sanitizer): 600 runs take some eight seconds of a core.
set(quelm_fuzz_runs_grid_csv_fuzzer 600)
set(quelm_fuzz_runs_grid_htmlrender_fuzzer 5000)
set(quelm_fuzz_runs_grid_picture_fuzzer 15000) # pictures that decode to large frames cost seconds each
set(quelm_fuzz_runs_plotwell_drawing_fuzzer 4000) # each run writes its files and draws a whole graph
set(quelm_fuzz_runs_plotwell_grid_fuzzer 8000)
set(quelm_fuzz_runs_plotwell_imagelib_fuzz_jpeg 15000) # each decode runs the whole JPEG library
set(quelm_fuzz_runs_fuzz_wmf_reader 30000)
set(quelm_fuzz_runs_fuzz_picture_writers 800) # each run writes and reads back two pictures, some past 32,767 points or characters
set(quelm_fuzz_runs_fuzz_emf_player 10000) # bitmaps in JPEG and PNG decode on many runs; each run draws on a device of a window's size
# Mappings composed before drawings (programs of a few dozen bytes that take shapes to the ends of
# the numbers): each run builds its picture and plays it on a device of 640 x 480, some 6 ms of a
# core under the sanitizer; its seeds hung the player before its curves read the budget.
set(quelm_fuzz_runs_fuzz_far_mappings 3000)
# The metafile converters' pens and brushes that a 16-bit metafile creates and never deletes
# are freed at the end of playback (their seed pen-brush-in-saved-state.wmf); 10000 runs take a
# few seconds.
set(quelm_fuzz_runs_fuzz_metafile_converters 10000)
set(quelm_fuzz_runs_fuzz_rich_text 10000)
# Targets whose coverage has all but stopped growing by half of the runs above: the second half of
# the same fixed run (the first half is the same) reached 0.4 to 2 per cent more edges (the HTML
# renderer 2.0, the drawing 2.0, the expressions 1.5, the HTML helpers 1.0, rich text and data rows
# 0.4) for some 30 s of processor time; scripts/fuzz.sh goes deeper. The targets that still gained
# 3 to 5 per cent in it (the string grid, the metafile reader and player, the cell stream) keep
# their runs.
set(quelm_fuzz_runs_grid_htmlutils_fuzzer 12500)
set(quelm_fuzz_runs_fuzz_expression_evaluator 12500)
set(quelm_fuzz_runs_fuzz_data_rows 12500)
set(quelm_fuzz_runs_quelm_kernel_input_fuzzer 600)
function(quelm_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT QUELM_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY QUELM_FUZZ_TARGETS ${name})
  # Compiled as the libraries it fuzzes are (coverage without the fuzzer's main), so that it loads
  # their precompiled headers instead of parsing the standard and Qt headers alone; the fuzzer's
  # main comes in at the link.
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set(seed_folder ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_seeds)
  file(GLOB seeds CONFIGURE_DEPENDS ${seed_folder}/*)
  if(NOT seeds)
    message(FATAL_ERROR "The fuzz target ${name} has no seeds in ${seed_folder}")
  endif()
  list(JOIN seeds "," seed_list)
  set(seed_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_seeds.txt)
  file(WRITE ${seed_file} "${seed_list}")
  set(runs ${QUELM_FUZZ_RUNS})
  if(DEFINED quelm_fuzz_runs_${name})
    set(runs ${quelm_fuzz_runs_${name}})
  endif()
  # The fuzzer's own dictionary of values seen in comparisons (-use_cmp, -use_memmem) would take in
  # heap addresses and the machine's font names, which differ from run to run and from machine to
  # machine: the fixed run goes without it, so that it mutates by its seed alone.
  set(rss_mb 1024)
  if(DEFINED quelm_fuzz_rss_mb_${name})
    set(rss_mb ${quelm_fuzz_rss_mb_${name}})
  endif()
  add_test(NAME ${name} COMMAND ${name} -seed=1 -runs=${runs} -use_cmp=0 -use_memmem=0 -rss_limit_mb=${rss_mb} -malloc_limit_mb=1024
           -seed_inputs=@${seed_file}
           -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}-)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QUELM_TEST_ENV}" LABELS fuzz TIMEOUT 600
                       COST ${QUELM_FUZZ_COST})
endfunction()

# quelm_unity_apart(<target> <regex>)
# Batches the units of <target> so that the units whose text matches <regex> share batches only
# with each other: two helper sets that use the same names, each brought into its units by a
# using-directive, never meet in one compiler run.
function(quelm_unity_apart target regex)
  get_target_property(sources ${target} SOURCES)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT size)
    set(size ${CMAKE_UNITY_BUILD_BATCH_SIZE})
  endif()
  set(count_apart 0)
  set(count_rest 0)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE file)
    if(NOT file MATCHES "\\.cpp$" OR NOT EXISTS ${file})
      continue()
    endif()
    file(STRINGS ${file} hits REGEX "${regex}")
    if(hits)
      set(kind apart)
    else()
      set(kind rest)
    endif()
    math(EXPR batch "${count_${kind}} / ${size}")
    math(EXPR count_${kind} "${count_${kind}} + 1")
    set_source_files_properties(${file} PROPERTIES UNITY_GROUP ${kind}_${batch})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# quelm_share_precompiled_headers(<targets>...)
# With clang (the sanitizer build), the standard library's and Qt's headers that most units include
# are parsed once per set of compile flags into a precompiled header, which every batch of the
# libraries and programs of that set loads instead of parsing them again: their batches compile in
# about a fifth less time. A precompiled header is valid only for the flags, the definitions and
# the Qt modules it was made with, so the targets are grouped by their own compile options and the
# Qt modules they compile with, and each group shares the header of a small target made for it (one
# made by a target of the group would make the others wait on that target's whole library). Test
# programs (compiled unoptimised, their framework's headers outweighing the rest), targets without
# Qt and the fuzz targets compile as usual, and so does everything with GCC: its headers of this
# size cost as much to load as to parse, and so the normal build also shows a unit that misses an
# include of a standard or Qt header (as do scripts/check-changed-units.py and scripts/check-units.sh,
# which compile units alone without the shared header).
option(QUELM_PCH "Share precompiled standard and Qt headers between the libraries (clang, unity build)" ON)
# A unit loads the header by -include-pch alone (CMake's clang default also includes the header by
# its path in the build folder, which the compiler cache hashes as it stands: it makes the paths of
# other arguments relative), so that a build in a fresh clone finds the units in the cache. Set here,
# before the folders are added: each folder's targets take it from their folder.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -include-pch -Xclang <PCH_FILE>)
endif()
set(QUELM_PCH_STD algorithm array cerrno chrono cmath cstddef cstdint cstdio cstdlib cstring filesystem
    fstream functional limits map memory optional set sstream string string_view unordered_map utility vector)
set(QUELM_PCH_Core QByteArray QDir QElapsedTimer QFile QList QObject QString QTimer)
set(QUELM_PCH_Gui QColor QFont QFontMetrics QGuiApplication QImage QKeyEvent QPainter QPixmap)
set(QUELM_PCH_Widgets QApplication QComboBox QLabel QLineEdit QPushButton QScrollBar QStyle QWidget)

# quelm_qt_modules_compiled_with(<target> <result>): the Qt modules whose headers and definitions
# <target>'s units compile with: those it links and those its libraries link publicly.
function(quelm_qt_modules_compiled_with target result)
  set(modules "")
  set(seen "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  while(todo)
    list(POP_FRONT todo library)
    if(library MATCHES "^Qt6::(Core|Gui|Widgets|PrintSupport|Sql)$")
      list(APPEND modules ${CMAKE_MATCH_1})
    elseif(TARGET ${library} AND NOT library IN_LIST seen)
      list(APPEND seen ${library})
      get_target_property(imported ${library} IMPORTED)
      if(NOT imported)
        get_target_property(more ${library} INTERFACE_LINK_LIBRARIES)
        if(more)
          list(APPEND todo ${more})
        endif()
      endif()
    endif()
  endwhile()
  # with the modules these bring along (a target that links the graphical part alone compiles with
  # the core's definitions and headers too)
  if("PrintSupport" IN_LIST modules)
    list(APPEND modules Widgets)
  endif()
  if("Widgets" IN_LIST modules)
    list(APPEND modules Gui)
  endif()
  if(modules)
    list(APPEND modules Core)
  endif()
  list(REMOVE_DUPLICATES modules)
  list(SORT modules)
  set(${result} ${modules} PARENT_SCOPE)
endfunction()

function(quelm_share_precompiled_headers)
  if(NOT QUELM_PCH OR NOT QUELM_UNITY OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    get_target_property(test ${target} QUELM_TEST_PROGRAM)
    if(imported OR test OR NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.c$")
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    if(sources OR options MATCHES "-fsanitize=fuzzer(;|$)")
      continue()
    endif()
    quelm_qt_modules_compiled_with(${target} modules)
    if(NOT modules)
      continue()
    endif()
    # Options that only place the code in sections leave the header's contents as they are, and
    # clang loads a header made without them: the targets with them share the header of those
    # without, and options given in another order count as the same (each group's header costs a
    # compile of the standard and Qt headers; there were 19 groups, most of them alike but for these).
    list(REMOVE_ITEM options -ffunction-sections -fdata-sections)
    set(sorted_options ${options})
    list(SORT sorted_options)
    string(MD5 key "${sorted_options}|${modules}")
    string(SUBSTRING ${key} 0 8 key)
    set(donor quelm_pch_${key})
    set(pch ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${donor}.dir/cmake_pch.hxx.pch)
    if(NOT TARGET ${donor})
      set(stub ${CMAKE_BINARY_DIR}/${donor}.cpp)
      file(WRITE ${stub} "// the precompiled headers of a group of targets are made with this unit's flags\n")
      add_library(${donor} OBJECT ${stub})
      set_target_properties(${donor} PROPERTIES UNITY_BUILD OFF)
      # no time stamp in the header, so that the compiler cache can compare the units that load it
      target_compile_options(${donor} PRIVATE ${options} "SHELL:-Xclang -fno-pch-timestamp")
      set(headers ${QUELM_PCH_STD})
      foreach(module IN LISTS modules)
        target_link_libraries(${donor} PRIVATE Qt6::${module})
        list(APPEND headers ${QUELM_PCH_${module}})
      endforeach()
      list(TRANSFORM headers PREPEND "<")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${donor} PRIVATE ${headers})
      # The compiler cache hashes the header's checksum file in place of the header itself
      # (pch_external_checksum), which holds the folder it was made in: the same for the units of
      # one build, not for those of two clones. What makes the header is hashed with each unit that
      # loads it all the same: the files it includes (the compiler lists them among the unit's
      # dependencies), the compiler and the group's flags (the unit's own).
      file(WRITE ${pch}.sum "${donor} ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n")
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()
