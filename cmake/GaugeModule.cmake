# add_gauge_module(<gauge name>   the target, named after the module it
#                                builds (cmake --build --target TVK_lamp.press
#                                makes TVK_lamp.press.gau)
#   SOURCES <files...>           the gauge's own sources (the frame is added here)
#   RC <file.rc>                 its resource script
#   RESOURCE_DIRS <dirs...>      where the script's bitmaps and sounds are found
#   RESOURCE_DEPENDS <items...>  files or targets that produce them
#   DEFINITIONS <defs...>        compile definitions (per-gauge configuration)
#   WITH_SOUND                   also compile the WAV reader and sound player
#   GAUGE_NAME <name>)           the module's file name when it is not the
#                                target's (a copy of a module built wrong on
#                                purpose, in a folder of its own)
#
# Native builds give an ELF module carrying its compiled resources in a note;
# win32 builds give a PE32 DLL without the C runtime, exporting only Linkage
# and ImportTable.
set(GAUGE_WIN32_ARCH_FLAGS -march=i586 -mtune=pentium -mfpmath=387 -mno-mmx -mno-3dnow -mno-sse -mno-sse2)

function(add_gauge_module target)
  cmake_parse_arguments(G "WITH_SOUND" "RC;GAUGE_NAME"
                        "SOURCES;RESOURCE_DIRS;RESOURCE_DEPENDS;DEFINITIONS" ${ARGN})
  if(NOT G_GAUGE_NAME)
    set(G_GAUGE_NAME "${target}")
  endif()
  set(sources ${G_SOURCES}
      ${PROJECT_SOURCE_DIR}/panel/gauge_frame.cpp
      ${PROJECT_SOURCE_DIR}/panel/module_entry.cpp)
  if(G_WITH_SOUND)
    list(APPEND sources ${GAUGE_SOUND_SOURCES})
  endif()

  if(WIN32)
    set(def "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
    file(WRITE "${def}" "LIBRARY \"${G_GAUGE_NAME}.gau\"\nEXPORTS\n    ImportTable DATA\n    Linkage DATA\n")
    add_library(${target} SHARED ${sources} ${PROJECT_SOURCE_DIR}/panel/module_runtime.cpp ${G_RC} ${def})
    # The Pentium's instruction set with x87 arithmetic: no MMX/SSE, no
    # cmov/fcmov/fcomi, so the modules run on every x86 the host ran on.
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-O2 ${GAUGE_WIN32_ARCH_FLAGS} -fno-exceptions -fno-rtti
        -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics>)
    # No C runtime means nothing would apply runtime pseudo-relocations: make
    # any data import that would need them a link error instead.
    target_link_options(${target} PRIVATE -nostdlib -Wl,--entry,_DllMain@12 -Wl,--enable-stdcall-fixup
      -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc)
    target_link_libraries(${target} PRIVATE kernel32 user32 dsound)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/gauges")
    if(G_RESOURCE_DEPENDS)
      set_source_files_properties(${G_RC} PROPERTIES OBJECT_DEPENDS "${G_RESOURCE_DEPENDS}")
    endif()
  else()
    set(res "${CMAKE_CURRENT_BINARY_DIR}/${target}.res")
    set(include_flags)
    foreach(dir ${G_RESOURCE_DIRS})
      list(APPEND include_flags --include-dir "${dir}")
    endforeach()
    add_custom_command(OUTPUT "${res}"
      COMMAND ${GAUGE_WINDRES} -O res ${include_flags} -i "${G_RC}" -o "${res}"
      DEPENDS "${G_RC}" ${G_RESOURCE_DEPENDS}
      COMMENT "Compiling resources of ${G_GAUGE_NAME}"
      VERBATIM)
    set(RESOURCE_FILE "${res}")
    configure_file("${PROJECT_SOURCE_DIR}/platform/resource_note.S.in"
                   "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.S" @ONLY)
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.S"
                                PROPERTIES OBJECT_DEPENDS "${res}")
    add_library(${target} MODULE ${sources} "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.S")
    target_link_libraries(${target} PRIVATE gaugeplatform)
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,noexecstack)
    set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/gauges")
  endif()

  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".gau" OUTPUT_NAME "${G_GAUGE_NAME}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${G_RESOURCE_DIRS})
  target_compile_definitions(${target} PRIVATE ${G_DEFINITIONS})
endfunction()
