# SPDX-License-Identifier: MIT
# The fuzz targets and what each takes from the program. Built twice: with
# libFuzzer by fuzz/run.sh (fuzz/CMakeLists.txt), and with a replay driver in
# the tests, where they rerun the seeds and every kept finding.
set(KVT7_FUZZ_TARGETS hardware_id identify uevent key_decode json_string record)
set(KVT7_FUZZ_hardware_id_SOURCES card/card_rules.cpp)
set(KVT7_FUZZ_identify_SOURCES card/card_report.cpp card/card_rules.cpp)
set(KVT7_FUZZ_uevent_SOURCES card/hidraw_sysfs_linux.cpp)
set(KVT7_FUZZ_key_decode_SOURCES system/key_decode.cpp)
set(KVT7_FUZZ_json_string_SOURCES kvt7batch/text_buffer.cpp kvt7batch/json_string.cpp)
set(KVT7_FUZZ_record_SOURCES records/record.cpp records/record_time.cpp)

# kvt7_fuzz_executables(root prefix extra_sources...): one executable
# <prefix><target> per fuzz target, sources taken from the tree at root.
function(kvt7_fuzz_executables root prefix)
  foreach(target ${KVT7_FUZZ_TARGETS})
    set(sources ${root}/fuzz/fuzz_${target}.cpp)
    foreach(source ${KVT7_FUZZ_${target}_SOURCES})
      list(APPEND sources ${root}/${source})
    endforeach()
    add_executable(${prefix}${target} ${sources} ${ARGN})
    target_include_directories(${prefix}${target} PRIVATE ${root}/fuzz ${root}/card ${root}/system ${root}/kvt7batch
                               ${root}/records)
  endforeach()
endfunction()
