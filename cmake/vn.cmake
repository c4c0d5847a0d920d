# One static library per subsystem folder; sources are listed by the folder's CMakeLists.
function(vn_subsystem name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_PUBLIC_LIBS})
endfunction()
