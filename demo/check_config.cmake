# Reads the demo's settings store back the way the programs see it and fails unless its
# database paths, resolved against the program folder as the programs resolve them,
# name the demo databases, and the values the demo relies on are there.
#
#   cmake -DQXTOOL=path -DDEMO_DIR=path -P check_config.cmake

set(ENV{QUILVEX_MACHINE_STORE} ${DEMO_DIR}/machine.reg)
set(ENV{QUILVEX_USER_STORE} ${DEMO_DIR}/user.reg)
get_filename_component(program_dir ${QXTOOL} DIRECTORY)

function(qxtool_output out)
  execute_process(COMMAND ${QXTOOL} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "qxtool ${ARGN} exited with ${status}: ${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

foreach(pair "TestDB;QXDefault.qxa" "ResultsDB;QXResults.qxr")
  list(GET pair 0 value)
  list(GET pair 1 file)
  qxtool_output(stored settings get . ${value})
  string(STRIP "${stored}" stored)
  # A relative path with a folder part: the programs take it from the program folder.
  if(NOT stored MATCHES "^[^:\\\\]+\\\\")
    message(FATAL_ERROR "${value} \"${stored}\" is not relative to the program folder")
  endif()
  string(REPLACE "\\" "/" relative "${stored}")
  get_filename_component(resolved "${program_dir}/${relative}" REALPATH)
  get_filename_component(expected "${DEMO_DIR}/${file}" REALPATH)
  if(NOT resolved STREQUAL expected OR NOT EXISTS "${resolved}")
    message(FATAL_ERROR "${value} \"${stored}\" leads to ${resolved}, not to ${expected}")
  endif()
endforeach()

qxtool_output(machine settings list)
qxtool_output(user settings list --user)
message("${machine}${user}")
# The Theme and Fields groups complete (as the Settings program would leave them), so
# that the Test shows neither of its "no settings" notices.
set(expected
    "TestDefault = \"\" \\(no password\\)" "ResultsDefault = \"\" \\(no password\\)"
    "RemoteConnection = 0 " "CodePage = 1252 " "FullScreenMode = 0 "
    "UserDef1 = 1 " "UserDef1Text = \"Class:\"" "UserDef1Hint = \"[^\"]+\"")
foreach(name 0BackColor 1Font 1FontSize 1FontColor 1FontStyle 2BackColor 2Font 2FontColor
             3Font 3FontSize 3FontColor 3FontStyle 4Font 4FontColor
             LastName FirstName MiddleName Address EduEstablishment Teacher UserDef2
             UserDef2Text UserDef2Hint)
  list(APPEND expected "\n  ${name} = ")
endforeach()
foreach(expect IN LISTS expected)
  if(NOT machine MATCHES "${expect}")
    message(FATAL_ERROR "The demo's machine store lacks \"${expect}\"")
  endif()
endforeach()
foreach(name WindowL WindowT WindowW WindowH WindowMaximized)
  if(NOT user MATCHES "\\[Test\\\\Settings\\]\n(  [^\n]+\n)*  ${name} = [0-9]+ ")
    message(FATAL_ERROR "The demo's user store lacks the Test window's ${name}")
  endif()
endforeach()
