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
