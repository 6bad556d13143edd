# SPDX-License-Identifier: Apache-2.0
# The libFuzzer target of every export (tests/fuzz), its seed generator, and a target
# that makes the seed corpus:
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZEM_FUZZ=ON \
#         -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF
#   cmake --build build-fuzz --target fuzz_corpus
#   build-fuzz/zemdrv_fuzz -dict=tests/fuzz/zemdrv.dict build-fuzz/corpus
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(ZEM_FUZZ_TABLE ${CMAKE_BINARY_DIR}/fuzz/fuzz_table.inc)
add_custom_command(
  OUTPUT ${ZEM_FUZZ_TABLE}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/fuzz/gen_fuzz_table.py
          ${CMAKE_SOURCE_DIR}/include/zemdrv.h ${ZEM_EXPORT_TABLE}
          ${CMAKE_SOURCE_DIR}/tests/fuzz/buffer_sizes.txt ${ZEM_FUZZ_TABLE}
  DEPENDS ${CMAKE_SOURCE_DIR}/include/zemdrv.h ${ZEM_EXPORT_TABLE}
          ${CMAKE_SOURCE_DIR}/tests/fuzz/buffer_sizes.txt ${CMAKE_SOURCE_DIR}/tests/fuzz/gen_fuzz_table.py
  COMMENT "Generating the fuzzer's table of exports")
add_custom_target(zemdrv_fuzz_table DEPENDS ${ZEM_FUZZ_TABLE})

add_executable(zemdrv_fuzz tests/fuzz/fuzz_exports.cpp)
target_include_directories(zemdrv_fuzz PRIVATE ${CMAKE_BINARY_DIR}/fuzz ${CMAKE_SOURCE_DIR})
target_link_libraries(zemdrv_fuzz PRIVATE zemdrv_static zemdrv_testing)
target_link_options(zemdrv_fuzz PRIVATE -fsanitize=fuzzer)
add_dependencies(zemdrv_fuzz zemdrv_fuzz_table)

add_executable(zemdrv_fuzz_seeds tests/fuzz/fuzz_seeds.cpp)
target_include_directories(zemdrv_fuzz_seeds PRIVATE ${CMAKE_BINARY_DIR}/fuzz ${CMAKE_SOURCE_DIR})
target_link_libraries(zemdrv_fuzz_seeds PRIVATE zemdrv_static zemdrv_testing zemsim_lib)
add_dependencies(zemdrv_fuzz_seeds zemdrv_fuzz_table)

add_custom_target(fuzz_corpus
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/corpus
  COMMAND $<TARGET_FILE:zemdrv_fuzz_seeds> ${CMAKE_BINARY_DIR}/corpus
  DEPENDS zemdrv_fuzz_seeds
  COMMENT "Writing the fuzzer's seed corpus")
