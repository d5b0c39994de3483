# orbique_library(NAME DIR [DEPS ...]): one static library from every .cpp under DIR
# (not recursing into child folders that have their own CMakeLists.txt).
# Files named *_sse.cpp, *_sse2.cpp, *_3dnow.cpp, *_3dnowa.cpp (3DNow! with the AMD
# extensions) and *_mmx.cpp hold processor-specific forms and get the instruction-set flags
# of their family; all others build for the baseline processor. SSE2 is part of the x86-64
# baseline, so the SSE and 3DNow! families' files turn it off: their forms must run on
# processors without it (and hence use no double).
function(orbique_processor_flags)
  foreach(src IN LISTS ARGN)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
      # -mno-sse2 keeps the 3DNow! pair arithmetic in MMX registers: with SSE2, x86-64
      # compilers carry it out with SSE instructions instead. Double arithmetic would then be
      # x87 code among the MMX instructions: no promotion of float to double is allowed.
      if(src MATCHES "_3dnow\\.cpp$")
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-m3dnow;-mmmx;-mno-sse2;-Werror=double-promotion")
      elseif(src MATCHES "_3dnowa\\.cpp$")
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-m3dnowa;-mmmx;-mno-sse2;-Werror=double-promotion")
      elseif(src MATCHES "_mmx\\.cpp$")
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mmmx")
      elseif(src MATCHES "_sse\\.cpp$")
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-msse;-mno-sse2")
      elseif(src MATCHES "_sse2\\.cpp$")
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-msse2")
      endif()
    endif()
  endforeach()
endfunction()

# orbique_library(NAME DIRS dir... DEPS dep... [EXPORT short] [PUBLIC_HEADERS header...])
# EXPORT makes the library part of the installed package as Orbique::<short> (and gives the
# same alias in the build tree). PUBLIC_HEADERS, relative to the source root, are the only
# headers a user of the library sees: they are staged under build/include/orbique and
# installed under include/orbique, keeping their folder (texture/texture_loader.h). The
# library's own sources, and the project's tests, also reach the internal headers.
function(orbique_library name)
  cmake_parse_arguments(ARG "" "EXPORT" "DIRS;DEPS;PUBLIC_HEADERS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(NOT ORBIQUE_3DNOW_FORMS)
    list(FILTER sources EXCLUDE REGEX "_3dnowa?\\.cpp$")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name}
    PRIVATE ${PROJECT_SOURCE_DIR}
    PUBLIC $<BUILD_INTERFACE:${ORBIQUE_STAGED_INCLUDE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orbique>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  orbique_processor_flags(${sources})
  foreach(header IN LISTS ARG_PUBLIC_HEADERS)
    get_filename_component(folder ${header} DIRECTORY)
    file(MAKE_DIRECTORY ${ORBIQUE_STAGED_INCLUDE_DIR}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${ORBIQUE_STAGED_INCLUDE_DIR}/${header} SYMBOLIC)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orbique/${folder}
            COMPONENT development)
  endforeach()
  if(ARG_EXPORT)
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${ARG_EXPORT})
    add_library(Orbique::${ARG_EXPORT} ALIAS ${name})
    install(TARGETS ${name} EXPORT OrbiqueTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  endif()
endfunction()

# orbique_test(NAME DIR DEPS ...): one GoogleTest program from every .cpp in DIR.
function(orbique_test name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ORBIQUE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORBIQUE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  orbique_processor_flags(${sources})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
