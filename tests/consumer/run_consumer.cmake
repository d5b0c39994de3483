# Installs the build tree into a fresh prefix, then configures, builds and runs the consumer
# project against it, once with find_package and once with pkg-config.
# Arguments: -DORBIQUE_BUILD_DIR= -DCONSUMER_SOURCE_DIR= -DWORK_DIR= -DIMAGE=
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

# The README shows this very program.
file(READ ${CONSUMER_SOURCE_DIR}/example.cpp example)
file(READ ${CONSUMER_SOURCE_DIR}/../../README.md readme)
string(FIND "${readme}" "${example}" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR "README.md does not show tests/consumer/example.cpp as it is")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${ORBIQUE_BUILD_DIR} --prefix ${prefix} --component development)

# No internals may be installed.
file(GLOB_RECURSE installed RELATIVE ${prefix}/include/orbique ${prefix}/include/orbique/*.h)
foreach(header IN LISTS installed)
  if(header MATCHES "test_seams|_internal|runtime/device\\.h|decoder_support")
    message(FATAL_ERROR "internal header installed: ${header}")
  endif()
  string(MAKE_C_IDENTIFIER ${header} stem)
  file(WRITE ${WORK_DIR}/headers/${stem}.cpp "#include \"${header}\"\n")
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DHEADER_CHECK_DIR=${WORK_DIR}/headers -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/example ${IMAGE} ${WORK_DIR}/out.dds)
message(STATUS "${run_output}")
file(READ ${WORK_DIR}/out.dds magic LIMIT 4 HEX)
if(NOT magic STREQUAL "44445320")  # "DDS "
  message(FATAL_ERROR "the example wrote no DDS file")
endif()

# The same program built with only the pkg-config file.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(${PKG_CONFIG} --cflags --libs orbique)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(c++ -std=c++20 ${CONSUMER_SOURCE_DIR}/example.cpp -o ${WORK_DIR}/example_pc ${flags})
run(${WORK_DIR}/example_pc ${IMAGE} ${WORK_DIR}/out_pc.dds)
