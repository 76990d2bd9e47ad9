# Checks that the module library exports CppCliModule under its plain C name
# and nothing else. Run as: cmake -DNM=<nm> -DLIB=<library> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(names)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT names STREQUAL "CppCliModule")
  message(FATAL_ERROR "exported symbols of ${LIB} are '${names}', expected only CppCliModule")
endif()
message(STATUS "exports: ${names}")
