# SPDX-License-Identifier: MIT
# VISTREL_SANITIZE (the `asan` preset): every target of the project, the
# driver, the host loader, the probe and the tests, is built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Any finding ends the
# process with an error (-fno-sanitize-recover=all), so the test that made it
# fails. VISTREL_SANITIZE_FLAGS are the flags, for hosts that the tests build
# outside this tree: a sanitized driver needs a host that brings the runtime.
option(VISTREL_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(VISTREL_SANITIZE_FLAGS "")
if(VISTREL_SANITIZE)
    set(VISTREL_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${VISTREL_SANITIZE_FLAGS})
    # The probe sets no bound on its children's memory then.
    add_compile_definitions(VISTREL_SANITIZE)
    add_link_options(-fsanitize=address,undefined)
endif()

# Whether this build's code is sanitized, by VISTREL_SANITIZE or by flags the
# builder gives: a sanitized driver loads only into a program built with the
# sanitizers, so the tests that load it into another (Python, say) skip, and
# the export check leaves the sanitizers' runtimes out of its dependencies.
string(TOUPPER "${CMAKE_BUILD_TYPE}" vistrel_build_type)
if(VISTREL_SANITIZE OR "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${vistrel_build_type}} ${CMAKE_SHARED_LINKER_FLAGS}"
                       MATCHES "-fsanitize=")
    set(VISTREL_SANITIZED ON)
else()
    set(VISTREL_SANITIZED OFF)
endif()
