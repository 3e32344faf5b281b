# ts_deliverable(TARGET NAME): copies a Windows deliverable into dist/ after it is built.
function(ts_deliverable target)
  if(TS_WINDOWS AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "${TS_DIST_DIR}"
      COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${target}>" "${TS_DIST_DIR}/"
      VERBATIM)
  endif()
endfunction()

# ts_agdi_dll(NAME GLUE DELIVERABLE): a uVision driver DLL (Windows builds): its Win32 glue GLUE over
# the library DELIVERABLE (the driver object with the pieces hooked into its exports), exporting the
# undecorated names of NAME.def beside the glue and nothing else; copied into dist/.
function(ts_agdi_dll name glue deliverable)
  add_library(${name} SHARED ${glue} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.def")
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME "${name}")
  target_link_libraries(${name} PRIVATE ${deliverable} ts_ui)
  target_link_options(${name} PRIVATE -Wl,--kill-at)
  ts_deliverable(${name})
endfunction()

# ts_test(NAME SOURCES... LIBS ...): a GoogleTest program run by ctest (natively, or under wine64
# in the Windows test build through CMAKE_CROSSCOMPILING_EMULATOR).
function(ts_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TS_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(NOT TS_WINDOWS)
    # Each test program gets a scratch folder of its own, so runs in several build folders at
    # once never share files (TMPDIR too: std::filesystem::temp_directory_path reads it).
    set(tmp "${CMAKE_CURRENT_BINARY_DIR}/tmp-${name}/")
    file(MAKE_DIRECTORY "${tmp}")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TEST_TMPDIR=${tmp}" "TMPDIR=${tmp}")
  endif()
endfunction()

# ts_fuzzer(NAME SOURCES... LIBS ... [CORPUS dir] [ARGS flags...]): a libFuzzer target (clang,
# TS_FUZZ) that ctest runs for a short bounded time; ARGS are libFuzzer flags after the defaults
# (a later flag wins).
function(ts_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT TS_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # A fixed seed: a run in the tests explores the same inputs every time, so a finding it reports
  # is one anybody can run again (longer, unseeded runs go through scripts/fuzz-long).
  set(args -seed=1 -max_total_time=20 -rss_limit_mb=1024 -print_final_stats=0 ${F_ARGS})
  string(JOIN " " argline ${args})
  if(F_CORPUS)
    set(work "${CMAKE_BINARY_DIR}/fuzz-corpus/${name}")
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -E env sh -c
        "mkdir -p '${work}' && cp -r '${F_CORPUS}'/. '${work}'/ 2>/dev/null; exec '$<TARGET_FILE:${name}>' ${argline} '${work}'")
  else()
    add_test(NAME ${name} COMMAND ${name} ${args})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()

# ts_embed(TARGET FILE SYMBOL): compiles FILE into TARGET as
#   extern const unsigned char SYMBOL[]; extern const unsigned SYMBOL_size;
# in namespace data; they are declared in a header of data/ (beside FILE), which every user includes.
function(ts_embed target file symbol)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYM=${symbol} -P "${CMAKE_SOURCE_DIR}/cmake/Embed.cmake"
    DEPENDS "${file}" "${CMAKE_SOURCE_DIR}/cmake/Embed.cmake"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
