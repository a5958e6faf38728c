# The layers as the build sees them: each library may link only the libraries listed for
# it (and Qt, libdeflate and system libraries, which the compiler already keeps apart: a target
# that does not link Qt Gui cannot find its headers). Configuring fails when a library
# links one above it. tests/layering/check_layers.py does the same for the includes.
# qxtextids, the named text ids, is the bottom: nothing but the language.
set(QX_LAYERS
  "qxtextids:"
  "qxbase:qxtextids"
  "qxformat:qxbase"
  "qxsettings:qxbase"
  "qxl10n:qxbase,qxsettings"
  "qxsession:qxbase,qxformat"
  "qxlegacy:qxbase,qxformat"
  "qxfilter:qxbase,qxformat"
  "qxmetafile:qxbase"
  "qxrichtext:qxbase,qxmetafile"
  "qxole:qxbase,qxmetafile"
  "qxreport:qxbase,qxformat,qxfilter"
  "qxremote:qxbase"
  "qxstrings:qxbase,qxsettings,qxl10n"
  "qxcontainers:qxbase,qxformat,qxrichtext,qxole,qxmetafile"
  "qxwidgets:qxbase,qxformat,qxsettings"
  "qxpositioning:"
)
# Qt modules a library may not link at all.
set(QX_NO_GUI qxtextids qxbase qxformat qxsettings qxl10n qxsession qxremote qxstrings qxlegacy
              qxfilter)

function(qx_check_layers)
  set(all_libraries)
  foreach(entry IN LISTS QX_LAYERS)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 lib)
    list(APPEND all_libraries ${lib})
  endforeach()
  foreach(entry IN LISTS QX_LAYERS)
    string(REGEX REPLACE ":.*" "" lib "${entry}")
    string(REGEX REPLACE "^[^:]*:" "" below "${entry}")
    string(REPLACE "," ";" below "${below}")
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${lib} LINK_LIBRARIES)
    endif()
    if(NOT links)
      set(links)
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link IN_LIST all_libraries AND NOT link IN_LIST below)
        message(FATAL_ERROR "${lib} links ${link}, which is not below it (cmake/QxLayers.cmake)")
      endif()
      if(lib IN_LIST QX_NO_GUI AND link MATCHES "^Qt6::(Gui|Widgets|PrintSupport)$")
        message(FATAL_ERROR "${lib} links ${link}: the core and the protocol have no Gui")
      endif()
    endforeach()
  endforeach()
endfunction()
