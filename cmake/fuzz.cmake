# SPDX-License-Identifier: Apache-2.0
# The libFuzzer target of every export (tests/fuzz), its seed generator, and a target
# that makes the seed corpus:
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZEM_FUZZ=ON \
#         -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF
#   cmake --build build-fuzz --target fuzz_corpus
#   build-fuzz/zemdrv_fuzz -dict=tests/fuzz/zemdrv.dict build-fuzz/corpus
# The fuzzer's table of exports (fuzz_table.inc) is generated from exports/exports.txt
# with the other generated files.
add_executable(zemdrv_fuzz tests/fuzz/fuzz_exports.cpp)
target_include_directories(zemdrv_fuzz PRIVATE ${ZEM_GENERATED_DIR} ${CMAKE_SOURCE_DIR})
target_link_libraries(zemdrv_fuzz PRIVATE zemdrv_static zemdrv_testing)
target_link_options(zemdrv_fuzz PRIVATE -fsanitize=fuzzer)
add_dependencies(zemdrv_fuzz zemdrv_exports)

add_executable(zemdrv_fuzz_seeds tests/fuzz/fuzz_seeds.cpp)
target_include_directories(zemdrv_fuzz_seeds PRIVATE ${ZEM_GENERATED_DIR} ${CMAKE_SOURCE_DIR})
target_link_libraries(zemdrv_fuzz_seeds PRIVATE zemdrv_static zemdrv_testing zemsim_lib)
add_dependencies(zemdrv_fuzz_seeds zemdrv_exports)

add_custom_target(fuzz_corpus
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/corpus
  COMMAND $<TARGET_FILE:zemdrv_fuzz_seeds> ${CMAKE_BINARY_DIR}/corpus
  DEPENDS zemdrv_fuzz_seeds
  COMMENT "Writing the fuzzer's seed corpus")
