# SPDX-License-Identifier: MIT
# When the build's programs run under Wine (the Windows toolchains'
# CMAKE_CROSSCOMPILING_EMULATOR is wine-run.sh), the build sets up the Wine
# prefix the emulator names, so that the tests find it ready: the first start
# in a fresh prefix takes longer than GoogleTest's test discovery waits.
set(vistrel_emulator_name "")
set(vistrel_wine_prefix "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 vistrel_emulator)
    get_filename_component(vistrel_emulator_name "${vistrel_emulator}" NAME)
endif()
if(CMAKE_CROSSCOMPILING AND vistrel_emulator_name STREQUAL "wine-run.sh")
    # The prefix is wine-run.sh's last argument, after any option.
    list(GET CMAKE_CROSSCOMPILING_EMULATOR -1 vistrel_wine_prefix)
    # wine-run.sh with no program sets the prefix up and leaves this mark.
    add_custom_command(
        OUTPUT "${vistrel_wine_prefix}/.vistrel-prefix-ready"
        COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
        COMMENT "Setting up the Wine prefix ${vistrel_wine_prefix}"
        VERBATIM)
    add_custom_target(vistrel_wine_prefix ALL DEPENDS "${vistrel_wine_prefix}/.vistrel-prefix-ready")

    # One Wine server for the whole test run: ctest starts it before the
    # first test and stops it after the last (wine-run.sh --keep-server
    # tells why).
    set(vistrel_wine_command "")
    foreach(vistrel_word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
        string(APPEND vistrel_wine_command "\\\"${vistrel_word}\\\" ")
    endforeach()
    file(WRITE "${PROJECT_BINARY_DIR}/CTestCustom.cmake"
        "# Written by WinePrefix.cmake: the Wine server runs once for the whole test run.\n"
        "set(CTEST_CUSTOM_PRE_TEST \"${vistrel_wine_command}--keep-server\")\n"
        "set(CTEST_CUSTOM_POST_TEST \"${vistrel_wine_command}--stop-server\")\n")
endif()
