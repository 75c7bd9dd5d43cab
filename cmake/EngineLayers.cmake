# The libraries are layers in the order of ENGINE_SUBSYSTEMS, lowest first: a
# library may link only libraries below it. Checked at configure time, so a
# link that would let a lower layer call an upper one stops the build before
# it compiles anything.

function(engine_layer_index name out)
  list(FIND ENGINE_SUBSYSTEMS ${name} index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# engine_check_layers(<library>...): fails when a library links another engine
# library at or above its own place.
function(engine_check_layers)
  set(failures "")
  foreach(library ${ARGN})
    engine_layer_index(${library} own)
    get_target_property(links ${library} LINK_LIBRARIES)
    get_target_property(interface_links ${library} INTERFACE_LINK_LIBRARIES)
    foreach(linked ${links} ${interface_links})
      if(NOT linked OR NOT TARGET ${linked})
        continue()
      endif()
      if(linked STREQUAL "engine")
        list(APPEND failures "${library} links engine, the top of the engine")
        continue()
      endif()
      engine_layer_index(${linked} other)
      if(other GREATER_EQUAL 0 AND other GREATER_EQUAL own)
        list(APPEND failures "${library} links ${linked}, which is not below it")
      endif()
    endforeach()
  endforeach()
  if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Library layering broken (order: ${ENGINE_SUBSYSTEMS}):\n  ${text}")
  endif()
endfunction()
