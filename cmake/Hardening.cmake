# SPDX-License-Identifier: MIT
# vistrel_hardening: how the code that loads drivers, which may come from
# anywhere, is built: the probe and the loader and contract it links, as
# Debian builds its programs. The export check (tests/check_exports.cmake)
# reads the result in the probe.
#   ELF: canaries in every function with arrays or addresses taken on its
#        stack (-fstack-protector-strong); the C library's checked string and
#        memory functions where the compiler optimises, which they need
#        (_FORTIFY_SOURCE=2); a position-independent program (PIE); every
#        symbol bound at load time, so that the relocated data turns
#        read-only before main (-z relro -z now, full RELRO).
#   PE:  loadable at any address (DYNAMIC_BASE) with data that does not run
#        (NX_COMPAT), and for a 64-bit image, at any address of the whole
#        64-bit space (HIGH_ENTROPY_VA).
add_library(vistrel_hardening INTERFACE)
if(WIN32)
    target_link_options(vistrel_hardening INTERFACE -Wl,--dynamicbase -Wl,--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        target_link_options(vistrel_hardening INTERFACE -Wl,--high-entropy-va)
    endif()
elseif(NOT APPLE)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES C CXX)
    set_property(TARGET vistrel_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
    # A compiler that defines _FORTIFY_SOURCE itself (Ubuntu's) would warn
    # that it is defined twice.
    target_compile_options(vistrel_hardening INTERFACE
        -fstack-protector-strong
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    target_link_options(vistrel_hardening INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
