# SPDX-License-Identifier: MIT
# Installs the .deb packages PACKAGES (the packages NAMES, in that order)
# with dpkg into a throwaway root ROOT, as a machine installs them, then
# removes and purges them:
#   - installed, each package is "install ok installed", the probe (PROBE,
#     under ROOT) and its driver (DRIVER) are there, and the probe runs and
#     loads that driver;
#   - removed (dpkg -r), no package is left in state "rc" (config-files):
#     they have no maintainer script and no conffile that would stay;
#   - purged (dpkg --purge), no file or directory outside dpkg's own
#     database and log is left in ROOT.
# The root holds no other package: dependencies (the C library's) are not
# checked there (--force-depends). As a user other than root, dpkg installs
# with --force-not-root where it knows it; where it does not, the test is
# skipped, saying so.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

skip_unless(DPKG "dpkg is not installed: the .deb packages cannot be installed")
file(REMOVE_RECURSE "${ROOT}")
foreach(dir var/lib/dpkg/info var/lib/dpkg/updates var/lib/dpkg/triggers var/log)
    file(MAKE_DIRECTORY "${ROOT}/${dir}")
endforeach()
file(TOUCH "${ROOT}/var/lib/dpkg/status" "${ROOT}/var/lib/dpkg/available")

set(dpkg "${DPKG}" "--root=${ROOT}" "--log=${ROOT}/var/log/dpkg.log" --force-depends)
# Packages of another architecture (a cross build's, ARCHITECTURE) install
# into a root whose dpkg knows that architecture, as a multiarch system's
# does; its probe runs through the build's EMULATOR.
run(native_architecture "${DPKG}" --print-architecture)
string(STRIP "${native_architecture_out}" native_architecture)
if(ARCHITECTURE AND NOT ARCHITECTURE STREQUAL native_architecture)
    run(foreign ${dpkg} --add-architecture "${ARCHITECTURE}")
    expect_exit(foreign 0)
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
    run(help "${DPKG}" --force-help)
    if(NOT help_out MATCHES "not-root")
        skip("dpkg runs here as user ${uid}, and this dpkg cannot install into a root as any user but root")
    endif()
    list(APPEND dpkg --force-not-root)
endif()

# Each package's state, as dpkg-query's three letters (ii, rc, ...) or
# "none" when dpkg no longer knows it.
function(expect_states what)
    foreach(name IN LISTS NAMES)
        run(query "${DPKG}-query" "--admindir=${ROOT}/var/lib/dpkg" -W "-f=\${db:Status-Abbrev}" "${name}")
        string(STRIP "${query_out}" state)
        if(NOT query_rc EQUAL 0)
            set(state none)
        endif()
        if(NOT state MATCHES "^(${ARGN})$")
            fail(query "${what}: ${name} is in state '${state}', not one of ${ARGN}")
        endif()
    endforeach()
endfunction()

run(install ${dpkg} --install ${PACKAGES})
expect_exit(install 0)
expect_states("installed" "ii")
foreach(file IN ITEMS "${PROBE}" "${DRIVER}")
    if(NOT EXISTS "${ROOT}${file}")
        fail(install "dpkg installed no ${file}")
    endif()
endforeach()
run(probe ${EMULATOR} "${ROOT}${PROBE}")
expect_exit(probe 0)
file(REAL_PATH "${ROOT}${DRIVER}" driver)
expect_match(probe out "driver: +([^\n]+)\n" "the installed probe named no driver")
file(REAL_PATH "${CMAKE_MATCH_1}" loaded)
if(NOT loaded STREQUAL driver)
    fail(probe "the installed probe loaded ${loaded}, not ${driver}")
endif()

# Removed in the order that keeps each dependency until its dependents go.
set(reversed ${NAMES})
list(REVERSE reversed)
run(remove ${dpkg} --remove ${reversed})
expect_exit(remove 0)
expect_states("removed" "none|n[a-z ]*")
run(purge ${dpkg} --purge ${reversed})
expect_exit(purge 0)
expect_states("purged" "none|n[a-z ]*")

file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
list(FILTER left EXCLUDE REGEX "^var(/lib(/dpkg(/.*)?)?|/log(/dpkg\\.log)?)?$")
if(left)
    string(REPLACE ";" "\n  " listed "${left}")
    message(FATAL_ERROR "dpkg --purge left in ${ROOT}:\n  ${listed}")
endif()
message("installed, removed and purged in ${ROOT}: ${NAMES}")
