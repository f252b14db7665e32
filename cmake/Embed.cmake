# Puts files into the program as read-only data, with a start and an end symbol each.
#   obscurio_embed(TARGET name FILES symbol=path ...)
function(obscurio_embed target)
  cmake_parse_arguments(E "" "" "FILES" ${ARGN})
  set(asm "")
  foreach(entry IN LISTS E_FILES)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 sym)
    list(GET pair 1 path)
    string(APPEND asm
      "    .section .rodata.${sym},\"a\",@progbits\n"
      "    .balign 64\n"
      "    .global ${sym}_start\n"
      "${sym}_start:\n"
      "    .incbin \"${path}\"\n"
      "    .global ${sym}_end\n"
      "${sym}_end:\n"
      "    .byte 0\n")
    list(APPEND deps "${path}")
  endforeach()
  string(APPEND asm "    .section .note.GNU-stack,\"\",@progbits\n")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.S")
  file(WRITE "${out}.in" "${asm}")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${deps}")
  target_sources(${target} PRIVATE "${out}")
endfunction()

# Stops the configure step unless the file exists with the given SHA-256.
function(obscurio_require_file path sha256 what)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${what} not found at ${path}. Set OBSCURIO_SHARED_DIR or the path setting.")
  endif()
  file(SHA256 "${path}" actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "${what} at ${path} has SHA-256 ${actual}, expected ${sha256}.")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
endfunction()
