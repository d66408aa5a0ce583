# SPDX-License-Identifier: MIT
# The blank driver's ABI as abidw records it, against the baseline of the
# build's architecture committed beside this script
# (vistrel_blank-<ARCHITECTURE>.abi):
#   MODE=check  compare the built LIBRARY with BASELINE using abidiff; any
#               difference fails, including an added function. The check is
#               skipped when it cannot mean anything: no abidiff, no debug
#               information in LIBRARY, or a build of an architecture that
#               has no baseline (ARCHITECTURE empty).
#   MODE=write  record LIBRARY's ABI as the new BASELINE (the abi-baseline
#               target); the same conditions are errors there.
# Other inputs: ABIDW, ABIDIFF, READELF, SOURCE_DIR (stripped from the
# recorded paths).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/script_harness.cmake)

# Both sides are read the same way: the exported functions and the types they
# reach, which are the header's and <stdint.h>'s, and no source locations, so
# that editing the header's comments leaves the baseline as it is. (Telling
# abidiff the public headers would filter on those very locations: without
# them every type looks private and its changes are dropped.)
set(read_options --no-show-locs --exported-interfaces-only)

if(MODE STREQUAL "write")
    set(tool "${ABIDW}")
else()
    set(tool "${ABIDIFF}")
endif()
set(why_not)
if(NOT ARCHITECTURE)
    set(why_not "there are baselines for Linux on x86_64, i386, arm64 and armhf only; this build is for another")
elseif(NOT tool)
    set(why_not "abigail-tools (abidw, abidiff) are not installed")
elseif(NOT READELF)
    set(why_not "no readelf to tell whether the library has debug information")
else()
    run(sections "${READELF}" -S -W "${LIBRARY}")
    expect_exit(sections 0)
    if(NOT sections_out MATCHES "\\.z?debug_info")
        set(why_not "${LIBRARY} has no debug information (build RelWithDebInfo or Debug)")
    endif()
endif()
if(why_not)
    if(MODE STREQUAL "write")
        message(FATAL_ERROR "cannot record the ABI baseline: ${why_not}")
    endif()
    skip("ABI check skipped: ${why_not}")
endif()

if(MODE STREQUAL "write")
    set(recorded "${BASELINE}.new")
    run(abidw "${ABIDW}" ${read_options} --no-corpus-path --no-comp-dir-path --type-id-style hash
        --out-file "${recorded}" "${LIBRARY}")
    expect_exit(abidw 0)
    # The translation units are named by their path; keep it relative to the
    # source tree so the baseline holds no machine's directories.
    file(READ "${recorded}" abi)
    string(REPLACE "path='${SOURCE_DIR}/" "path='" abi "${abi}")
    file(WRITE "${BASELINE}" "${abi}")
    file(REMOVE "${recorded}")
    message("recorded the ABI of ${LIBRARY} in ${BASELINE}")
elseif(MODE STREQUAL "check")
    run(abidiff "${ABIDIFF}" ${read_options} "${BASELINE}" "${LIBRARY}")
    if(NOT abidiff_rc STREQUAL "0")
        fail(abidiff "the library's ABI differs from the baseline ${BASELINE}. If the change is "
                     "meant, record the new ABI with 'cmake --build <build dir> --target abi-baseline' "
                     "(and raise the SOVERSION when it breaks hosts)")
    endif()
    message("${abidiff_out}")
else()
    message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
